// Test driver: prints the seven metrics of two cluster files, for the check against
// scikit-learn (sklearn_check.py).
//
//   metrics_driver REFERENCE RUN
//
// Files in the project's format: one cluster per line, read identifiers as signed 32-bit
// decimals separated by spaces (a negative one stands for its unsigned value), empty lines
// skipped. A read's label is its cluster's number in the file (0-based, empty lines not
// counted), from its first occurrence; only reads that both files list are scored. Prints one
// "name value" line per metric, values with %.17g. Exit status 1 on an unreadable file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "metrics/contingency_table.hpp"
#include "metrics/scores.hpp"

namespace {

using Labels = std::unordered_map<std::uint32_t, std::uint32_t>;

bool readClusters(const char* path, Labels& labels, std::vector<std::uint32_t>& order) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::uint32_t cluster = 0;
    while (std::getline(in, line)) {
        std::istringstream tokens(line);
        std::string token;
        bool any = false;
        while (tokens >> token) {
            errno = 0;
            const long value = std::strtol(token.c_str(), nullptr, 10);
            if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
            const auto read = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
            if (labels.try_emplace(read, cluster).second) order.push_back(read);
            any = true;
        }
        if (any) ++cluster;
    }
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: metrics_driver REFERENCE RUN\n");
        return 2;
    }
    Labels reference, run;
    std::vector<std::uint32_t> referenceOrder, runOrder;
    if (!readClusters(argv[1], reference, referenceOrder) ||
        !readClusters(argv[2], run, runOrder)) {
        std::fprintf(stderr, "metrics_driver: cannot read the input files\n");
        return 1;
    }
    std::vector<std::uint32_t> left, right;
    for (const std::uint32_t read : referenceOrder) {
        const auto found = run.find(read);
        if (found == run.end()) continue;
        left.push_back(reference[read]);
        right.push_back(found->second);
    }
    const auto s =
        clusterscore::metrics::score(clusterscore::metrics::tableFromLabels(left, right));
    std::printf("ari %.17g\nhomogeneity %.17g\ncompleteness %.17g\nv_measure %.17g\n", s.ari,
                s.homogeneity, s.completeness, s.vMeasure);
    std::printf("nmi %.17g\nami %.17g\nfmi %.17g\n", s.nmi, s.ami, s.fmi);
    return 0;
}
