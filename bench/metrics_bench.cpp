// Microbenchmark of the metrics layer (src/metrics): builds the contingency table of a
// reference and an evaluated clustering of the benchmark's model (cluster_model.hpp, fixed
// seed), then times the seven metrics from the built table, one thread, and reports the
// median and spread of several runs, with the expected mutual information alone beside it.
//
//   bench/metrics_run.sh [--runs 7] [--shapes 10M,many-small,1M]
//
// Shapes: 10M (realistic, 10 million reads, about 5,000 clusters a side), 1M (realistic) and
// many-small (2 million reads in about 1.2 million clusters a side). Reads that only one side
// holds are left out, as the report leaves them out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cluster_model.hpp"
#include "metrics/contingency_table.hpp"
#include "metrics/expected_mutual_information.hpp"
#include "metrics/scores.hpp"

namespace {

using namespace clusterscore::metrics;
using Clock = std::chrono::steady_clock;

ContingencyTable makeTable(const std::string& shape) {
    const std::uint64_t n = shape == "10M" ? 10000000 : shape == "1M" ? 1000000 : 2000000;
    bench::Rng rng(20261222);
    const auto sizes =
        shape == "many-small" ? bench::manySmallSizes(n, rng) : bench::realisticSizes(n, rng);
    const bench::Clustering reference = bench::assignReads(sizes, n, rng);
    const bench::Clustering evaluated = bench::deriveEvaluated(reference, n, rng);
    constexpr std::uint32_t kNone = ~0u;
    std::vector<std::uint32_t> referenceLabel(n, kNone), runLabel(n, kNone);
    for (std::size_t c = 0; c < reference.size(); ++c)
        for (const std::uint32_t read : reference[c])
            referenceLabel[read] = static_cast<std::uint32_t>(c);
    for (std::size_t c = 0; c < evaluated.size(); ++c)
        for (const std::uint32_t read : evaluated[c])
            if (read < n && runLabel[read] == kNone) runLabel[read] = static_cast<std::uint32_t>(c);
    std::vector<std::uint32_t> left, right;
    for (std::uint64_t read = 0; read < n; ++read) {
        if (referenceLabel[read] == kNone || runLabel[read] == kNone) continue;
        left.push_back(referenceLabel[read]);
        right.push_back(runLabel[read]);
    }
    return tableFromLabels(left, right);
}

template <typename F>
std::vector<double> timeRuns(int runs, F&& work) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::ranges::sort(seconds);
    return seconds;
}

void report(const char* what, const std::vector<double>& s) {
    std::printf("  %-28s median %8.2f ms  (min %.2f, max %.2f)\n", what, 1e3 * s[s.size() / 2],
                1e3 * s.front(), 1e3 * s.back());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string shapes = "10M,many-small";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--shapes")
            shapes = argv[i + 1];
    }
    for (std::size_t from = 0; from <= shapes.size();) {
        const std::size_t to = std::min(shapes.find(',', from), shapes.size());
        const std::string shape = shapes.substr(from, to - from);
        from = to + 1;
        const ContingencyTable table = makeTable(shape);
        const auto reference = sizeHistogram(table.referenceSizes);
        const auto run = sizeHistogram(table.runSizes);
        std::printf("%s: n %llu, clusters %zu x %zu, distinct sizes %zu x %zu, cells %zu\n",
                    shape.c_str(), static_cast<unsigned long long>(table.items),
                    table.referenceSizes.size(), table.runSizes.size(), reference.size(),
                    run.size(), table.cells.size());
        Scores scores;
        report("all seven metrics", timeRuns(runs, [&] { scores = score(table); }));
        double emi = 0;
        report("expected mutual information", timeRuns(runs, [&] {
                   emi = expectedMutualInformation(reference, run, table.items);
               }));
        Scores threaded;
        report("all seven, 4 threads", timeRuns(runs, [&] { threaded = score(table, 4); }));
        if (threaded.ami != scores.ami) std::printf("  AMI differs with 4 threads!\n");
        report("the table check", timeRuns(runs, [&] { checkTable(table); }));
        std::printf("  ARI %.17g  V %.17g  NMI %.17g  AMI %.17g  FMI %.17g  EMI %.17g\n",
                    scores.ari, scores.vMeasure, scores.nmi, scores.ami, scores.fmi, emi);
    }
}
