// clusterscore-convert: turns the outputs of clustering tools, and truth tables, into cluster
// files whose read identifiers agree across every file of one call.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/cluster_formats.hpp"
#include "convert/clustering.hpp"
#include "convert/output_files.hpp"
#include "convert/read_names.hpp"
#include "convert/reads_file.hpp"
#include "io/diagnostics.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"

#ifndef CLUSTERSCORE_VERSION
#define CLUSTERSCORE_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using namespace clusterscore;

constexpr std::string_view kProgram = "clusterscore-convert";

constexpr std::string_view kUsage = R"(Usage: clusterscore-convert [OPTIONS] FORMAT:FILE...

Writes one cluster file per input clustering, for clusterscore to score, numbering the reads
so that their identifiers agree across all the files written by one call. Each FILE may be
gzip-compressed.

Formats:
  cdhit:FILE      CD-HIT .clstr (run CD-HIT with -d 0 so that it keeps whole read names)
  uc:FILE         VSEARCH --uc; every unclustered read (N record) becomes a cluster of its own
  mmseqs:FILE     MMseqs2 cluster TSV: REPRESENTATIVE<TAB>MEMBER
  truth:FILE      a truth table: READ<TAB>CLUSTER_LABEL
  truth-rev:FILE  the same with the columns swapped: CLUSTER_LABEL<TAB>READ

Options:
  -o, --out-dir DIR  write the outputs into DIR, created if missing (default: .)
  -r, --reads FILE   number each read by its 0-based position in this FASTA or FASTQ file
                     (read name = first word of its header), so that separate calls agree;
                     without it, reads are numbered from 0 in order of first appearance
                     across the inputs, in the order given
  -h, --help         show this help and exit
      --version      show the version and exit

Outputs, in DIR: for each input, its base name (less a .gz suffix) followed by .clusters, and
read_ids.tsv with one IDENTIFIER<TAB>NAME line per read. Identifiers past 2147483647 are
written as negative numbers (signed 32-bit two's complement), as cluster files take them.

A read listed twice in one input is an error, except in --uc input, where it is kept (with
a warning) since VSEARCH's search modes can place one query in several clusters.

Exit status: 0 on success, 1 on an input or output error, 2 on a usage error.

Example:
  clusterscore-convert -o scored truth:truth.tsv cdhit:run.clstr
  clusterscore scored/truth.tsv.clusters scored/run.clstr.clusters
)";

struct UsageError {
    std::string message;
};

struct Input {
    InputFormat format;
    std::string path;
    std::string output;
};

struct Options {
    std::string outDir = ".";
    std::optional<std::string> reads;
    std::vector<Input> inputs;
};

// Every message of the program goes through here, which owns its name and escapes what it says.
void printError(const std::string& message) {
    printDiagnostic(kProgram, message);
}

void warn(const std::string& message) {
    printError("warning: " + message);
}

Input parseInput(std::string_view argument) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos) {
        throw UsageError{"input " + quoteBytes(argument) +
                         " has no format: write FORMAT:FILE, e.g. cdhit:run.clstr"};
    }
    const auto format = formatNamed(argument.substr(0, colon));
    if (!format) {
        throw UsageError{"unknown format " + quoteBytes(argument.substr(0, colon)) +
                         " (expected cdhit, uc, mmseqs, truth or truth-rev)"};
    }
    if (colon + 1 == argument.size()) throw UsageError{"no file after " + quoteBytes(argument)};
    return Input{*format, std::string(argument.substr(colon + 1)), {}};
}

// Returns nullopt when the program has already done all it should (help, version).
std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&](std::string_view name) -> std::string {
            const std::size_t equals = argument.find('=');
            if (argument.starts_with("--") && equals != std::string_view::npos) {
                return std::string(argument.substr(equals + 1));
            }
            if (i + 1 >= argc) throw UsageError{std::string(name) + " needs a value"};
            return argv[++i];
        };
        const auto is = [&](std::string_view shortName, std::string_view longName) {
            return argument == shortName || argument == longName ||
                   (argument.starts_with(longName) && argument.size() > longName.size() &&
                    argument[longName.size()] == '=');
        };
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(parseInput(argument));
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            std::cout << kUsage;
            return std::nullopt;
        } else if (argument == "--version") {
            std::cout << kProgram << ' ' << CLUSTERSCORE_VERSION << '\n';
            return std::nullopt;
        } else if (is("-o", "--out-dir")) {
            options.outDir = value("--out-dir");
            if (options.outDir.empty()) throw UsageError{"--out-dir needs a directory"};
        } else if (is("-r", "--reads")) {
            options.reads = value("--reads");
            if (options.reads->empty()) throw UsageError{"--reads needs a file"};
        } else {
            throw UsageError{"unknown option " + quoteBytes(argument)};
        }
    }
    if (options.inputs.empty()) throw UsageError{"no input given"};
    return options;
}

std::string outputName(const std::string& inputPath) {
    std::string base = fs::path(inputPath).filename().string();
    if (base.size() > 3 && base.ends_with(".gz")) base.resize(base.size() - 3);
    if (base.empty() || base == "." || base == "..") base = "input";
    return base + ".clusters";
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// Names every output and refuses those that would clash with each other or replace an input.
std::string planOutputs(Options& options) {
    const std::string readIds = (fs::path(options.outDir) / "read_ids.tsv").string();
    std::vector<std::string> sources;
    for (const Input& input : options.inputs)
        sources.push_back(input.path);
    if (options.reads) sources.push_back(*options.reads);

    std::vector<std::string> outputs{readIds};
    for (Input& input : options.inputs) {
        input.output = (fs::path(options.outDir) / outputName(input.path)).string();
        for (const std::string& taken : outputs) {
            if (taken == input.output) {
                throw UsageError{"two outputs would be named " + quoteBytes(input.output) +
                                 ": give inputs with different base names"};
            }
        }
        outputs.push_back(input.output);
    }
    for (const std::string& output : outputs) {
        for (const std::string& source : sources) {
            if (output == source || sameFile(output, source)) {
                throw UsageError{"output " + quoteBytes(output) + " would overwrite the input " +
                                 quoteBytes(source) + ": choose another --out-dir"};
            }
        }
    }
    return readIds;
}

void warnAbout(const Input& input, const InputNotes& notes, const Clustering& clustering) {
    if (input.format == InputFormat::cdhit && cdhitNamesLookTruncated(notes)) {
        warn(input.path + ": " + std::to_string(notes.namesAtCdhitCut) + " of " +
             std::to_string(notes.names) + " read names are exactly " +
             std::to_string(kCdhitNameCut) +
             " characters long and none is longer: CD-HIT may have cut them short; rerun "
             "CD-HIT with -d 0 to keep whole names, or check them against read_ids.tsv");
    }
    if (clustering.repeatedReads > 0) {
        warn(input.path + ": " + std::to_string(clustering.repeatedReads) +
             " memberships repeat a read already listed (first: " +
             quoteBytes(clustering.firstRepeated) + "); kept, the scorer counts each of them");
    }
}

int run(const Options& options, const std::string& readIdsPath) {
    ReadNames names;
    if (options.reads) readReadNames(openInput(*options.reads).read, *options.reads, names);

    std::vector<Clustering> clusterings;
    for (const Input& input : options.inputs) {
        ClusteringBuilder builder(names, options.reads.has_value(), input.format, input.path,
                                  options.reads.value_or(""));
        const InputNotes notes =
            parseClusterInput(input.format, openInput(input.path).read, input.path,
                              [&](const Membership& membership) { builder.add(membership); });
        clusterings.push_back(builder.finish());
        warnAbout(input, notes, clusterings.back());
    }

    std::error_code error;
    fs::create_directories(options.outDir, error);
    if (error) throw OutputError(options.outDir, error.message());
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        writeClusterFile(options.inputs[i].output, clusterings[i]);
    }
    writeReadIds(readIdsPath, names);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    Options options;
    std::string readIdsPath;
    try {
        auto parsed = parseArguments(argc, argv);
        if (!parsed) return std::cout.flush() ? 0 : 1;
        options = std::move(*parsed);
        readIdsPath = planOutputs(options);
    } catch (const UsageError& error) {
        printError(error.message);
        std::cerr << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    }
    try {
        return run(options, readIdsPath);
    } catch (const FileError& error) {
        printError(error.what());
    } catch (const std::length_error& error) {
        printError(error.what());
    } catch (const std::bad_alloc&) {
        printError("out of memory");
    }
    return 1;
}
