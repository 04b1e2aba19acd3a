// clusterscore REFERENCE CLUSTERS: scores a clustering of reads against a reference clustering.
//
// Reads both cluster files, compares them and prints sensitivity, precision and F-measure on
// standard output, only once the whole report is known. Errors go to standard error as
// "clusterscore: ..."; exit status 0 after the report, 1 for an input or output error, 2 for a
// usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "cluster_file.hpp"
#include "comparison.hpp"
#include "io/diagnostics.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"

namespace {

constexpr int kExitInputError = 1;
constexpr int kExitUsage = 2;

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
    "Exit status: 0 after the report, 1 on an input or output error, 2 on a usage error.\n";

void printError(const std::string& message) {
    clusterscore::printDiagnostic("clusterscore", message);
}

// Writes the whole report and makes sure it reached its destination.
bool writeReport(const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
    if (std::fflush(stdout) == 0 && written) return true;
    printError(std::string("cannot write the report: ") + std::strerror(errno));
    return false;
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
    parsing(first, firstMap, firstClusterCount, firstTokenCount);
    parsing(second, secondMap, secondClusterCount, secondTokenCount);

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
    return writeReport(formatReport(sensitivity, precision, fMeasure)) ? 0 : kExitInputError;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        const std::string_view option = argv[1];
        if (option == "-h" || option == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kDescription, stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitInputError;
        }
        if (option == "--version") {
            std::fputs("clusterscore " CLUSTERSCORE_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitInputError;
        }
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    try {
        return score(argv[1], argv[2]);
    } catch (const clusterscore::FileError& error) {
        printError(error.what());
    } catch (const std::bad_alloc&) {
        printError("out of memory");
    }
    return kExitInputError;
}
