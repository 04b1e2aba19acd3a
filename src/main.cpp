// clusterscore REFERENCE CLUSTERS: scores a clustering of reads against a reference clustering.
//
// Reads both cluster files, compares them and prints sensitivity, precision and F-measure on
// standard output, only once the whole report is known. Errors go to standard error as
// "clusterscore: ..."; exit status 0 after the report, 1 for an input or output error, 2 for a
// usage error (an unknown option, fewer than two files, or both of them standard input), as
// io/program.hpp sets them for every program.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster_file.hpp"
#include "comparison.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "io/program.hpp"

namespace {

constexpr clusterscore::Program kProgram("clusterscore");
constexpr std::size_t kPackFrom = std::size_t{1} << 22;  // reads in the first map

constexpr char kUsage[] = "usage: clusterscore REFERENCE CLUSTERS\n";
constexpr char kDescription[] =
    "Scores a clustering of reads (CLUSTERS) against a reference clustering (REFERENCE).\n"
    "Each file holds one cluster per line: read identifiers, decimal integers separated by\n"
    "single spaces. Prints three lines on standard output:\n"
    "  Sensitivity  sum over reference clusters of the most reads shared with one cluster of\n"
    "               CLUSTERS, divided by the identifiers listed in CLUSTERS plus the reference\n"
    "               reads that CLUSTERS lacks\n"
    "  Precision    sum over clusters of CLUSTERS of the most reads shared with one reference\n"
    "               cluster, divided by the identifiers listed in CLUSTERS\n"
    "  F-measure    the harmonic mean of the two\n"
    "Either file may be - for standard input, and either may be gzip-compressed.\n"
    "Options:\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of the options: a file named like an option (-x.txt) goes after it\n"
    "Exit status: 0 after the report, 1 on an input or output error, 2 on a usage error.\n";

void printError(const std::string& message) {
    kProgram.say(message);
}

void warn(const std::string& message) {
    printError("warning: " + message);
}

// Tokens such as "12abc" or "0<TAB>A" convert (to 12 and 0), but seldom mean what they say.
void warnAboutIgnoredBytes(const std::string& path, const clusterscore::ParsingNotes& notes) {
    if (notes.tokensWithIgnoredBytes == 0) return;
    warn(clusterscore::fileMessage(path, notes.firstLine, ignoredBytesReason(notes)));
}

// One call scores one clustering; more files after the second are most likely a mistake.
void warnAboutIgnoredFiles(const std::vector<std::string_view>& files) {
    if (files.size() <= 2) return;
    constexpr std::size_t kShown = 3;
    const std::size_t ignored = files.size() - 2;
    std::string shown;
    for (std::size_t i = 2; i < files.size() && i < 2 + kShown; ++i)
        shown += (i > 2 ? ", " : "") + clusterscore::quoteBytes(files[i]);
    if (ignored > kShown) shown += ", ...";
    warn("ignoring " + std::to_string(ignored) + " argument" + (ignored > 1 ? "s" : "") +
         " after the two files (" + shown +
         "): each call scores one clustering against the reference");
}

int score(const std::string& firstPath, const std::string& secondPath) {
    using namespace clusterscore;
    // Both files are opened before either is read, so a wrong second path fails at once.
    const ByteSource first = openInput(firstPath);
    const ByteSource second = openInput(secondPath);

    ReadClusterMap firstMap;
    ReadClusterMap secondMap;
    std::uint32_t firstClusterCount = 0;
    std::uint32_t secondClusterCount = 0;
    std::uint64_t firstTokenCount = 0;
    std::uint64_t secondTokenCount = 0;
    ParsingNotes notes;
    parsing(first, firstMap, firstClusterCount, firstTokenCount, &notes);
    warnAboutIgnoredBytes(first.name, notes);
    // The first map is held while the second file is read: in packed entries it takes half to
    // three quarters of the memory, for one more pass over it, which pays once the map is large.
    if (firstMap.size >= kPackFrom) packPlacements(firstMap, firstClusterCount);
    parsing(second, secondMap, secondClusterCount, secondTokenCount, &notes);
    warnAboutIgnoredBytes(second.name, notes);

    SharedReadTable firstTable = emptySharedReadTable(firstClusterCount);
    SharedReadTable secondTable = emptySharedReadTable(secondClusterCount);
    std::uint64_t missingReads = 0;
    representantReads(firstMap, firstTable, secondMap, secondTable, missingReads, firstClusterCount,
                      secondClusterCount);
    firstMap = {};
    secondMap = {};

    float sensitivity = 0;
    float precision = 0;
    computePrecisionAndRecall(sensitivity, precision, firstTable, secondTable, missingReads,
                              secondTokenCount);
    const float fMeasure = fMeasureOf(sensitivity, precision);
    return kProgram.printReport(formatReport(sensitivity, precision, fMeasure))
               ? clusterscore::kExitSuccess
               : clusterscore::kExitFailure;
}

// The two files to score, from the command line; or, where the call ends there (the help, the
// version, a usage error), its exit status.
struct Call {
    std::vector<std::string_view> files;
    std::optional<int> ended;
};

// A command line that cannot be run: the usage line follows its message, if any.
Call usageError() {
    std::fputs(kUsage, stderr);
    return {{}, clusterscore::kExitUsage};
}

Call readCall(int argc, char** argv) {
    // Options may stand anywhere before "--"; "-" alone is standard input, a file.
    Call call;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument == clusterscore::kStandardInputPath ||
            !argument.starts_with('-')) {
            call.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            call.ended = kProgram.printHelp(std::string(kUsage) + kDescription);
            return call;
        } else if (argument == "--version") {
            call.ended = kProgram.printVersion();
            return call;
        } else {
            // Read as a file, a mistyped option would be scored and push the real second
            // file out of the call.
            printError("unknown option " + clusterscore::quoteBytes(argument) +
                       " (a file whose name starts with \"-\" goes after \"--\": clusterscore -- "
                       "REFERENCE CLUSTERS)");
            return usageError();
        }
    }
    if (call.files.size() < 2) return usageError();
    if (call.files[0] == clusterscore::kStandardInputPath &&
        call.files[1] == clusterscore::kStandardInputPath) {
        printError("only one of the two files can be standard input (\"-\")");
        return usageError();
    }
    return call;
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.run([&] {
        const Call call = readCall(argc, argv);
        if (call.ended) return *call.ended;
        warnAboutIgnoredFiles(call.files);
        return score(std::string(call.files[0]), std::string(call.files[1]));
    });
}
