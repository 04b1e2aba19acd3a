// Microbenchmark of the metrics layer (src/metrics): builds the contingency table of a
// reference and an evaluated clustering of the benchmark's model (cluster_model.hpp, fixed
// seed), then times the seven metrics from the built table, one thread, and reports the
// median and spread of several runs, with the expected mutual information alone beside it.
//
//   bench/metrics_run.sh [--runs 7] [--shapes 10M,many-small,1M] [--files REF,RUN]...
//
// Shapes: 10M (realistic, 10 million reads, about 5,000 clusters a side), 1M (realistic) and
// many-small (2 million reads in about 1.2 million clusters a side). Reads that only one side
// holds are left out, as the report leaves them out.
//
// --files REF,RUN (repeatable) times the expected mutual information alone, one thread, in CPU
// time, on the size histograms of two cluster files in the project's format (one cluster per
// line, signed 32-bit identifiers) as the report scores them: the reference's clusters, and the
// run's restricted to the reference's reads, each reference read that the run lacks a singleton
// of its own. "--shapes ''" leaves the model out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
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

// Each read's cluster (0-based line number, empty lines not counted), from its first occurrence,
// and the reads in the order they first occur.
struct Labels {
    std::unordered_map<std::uint32_t, std::uint32_t> cluster;
    std::vector<std::uint32_t> order;
};

Labels readClusters(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "metrics_bench: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Labels labels;
    std::uint32_t cluster = 0;
    bool any = false;
    for (const char* c = text.data(); c < text.data() + text.size();) {
        if (*c == '\n') {
            cluster += any;
            any = false;
            ++c;
        } else if (*c == '-' || (*c >= '0' && *c <= '9')) {
            char* end = nullptr;
            const long value = std::strtol(c, &end, 10);
            const auto read = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
            if (labels.cluster.try_emplace(read, cluster).second) labels.order.push_back(read);
            any = true;
            c = end;
        } else {
            ++c;
        }
    }
    return labels;
}

struct Histograms {
    std::uint64_t items = 0;
    std::vector<SizeCount> reference, run;
};

Histograms histogramsOfFiles(const std::string& referencePath, const std::string& runPath) {
    const Labels reference = readClusters(referencePath), run = readClusters(runPath);
    std::vector<std::uint64_t> referenceSizes, runSizes;
    std::uint64_t lacking = 0;
    for (const std::uint32_t read : reference.order) {
        const std::uint32_t r = reference.cluster.at(read);
        if (r >= referenceSizes.size()) referenceSizes.resize(r + 1);
        ++referenceSizes[r];
        const auto found = run.cluster.find(read);
        if (found == run.cluster.end()) {
            ++lacking;
            continue;
        }
        if (found->second >= runSizes.size()) runSizes.resize(found->second + 1);
        ++runSizes[found->second];
    }
    runSizes.resize(runSizes.size() + lacking, 1);
    return {reference.order.size(), sizeHistogram(referenceSizes), sizeHistogram(runSizes)};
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

// The same in CPU time of the process, for work on one thread on a machine shared with others.
template <typename F>
std::vector<double> cpuTimeRuns(int runs, F&& work) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const std::clock_t start = std::clock();
        work();
        seconds.push_back(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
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
    std::vector<std::string> files;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--shapes")
            shapes = argv[i + 1];
        else if (option == "--files")
            files.push_back(argv[i + 1]);
    }
    for (const std::string& pair : files) {
        const std::size_t comma = pair.find(',');
        if (comma == std::string::npos) {
            std::fprintf(stderr, "metrics_bench: --files takes REF,RUN\n");
            return 2;
        }
        const Histograms h = histogramsOfFiles(pair.substr(0, comma), pair.substr(comma + 1));
        std::printf("%s: n %llu, distinct sizes %zu x %zu\n", pair.c_str(),
                    static_cast<unsigned long long>(h.items), h.reference.size(), h.run.size());
        double emi = 0;
        report("expected mutual info, CPU", cpuTimeRuns(runs, [&] {
                   emi = expectedMutualInformation(h.reference, h.run, h.items);
               }));
        std::printf("  EMI %.17g\n", emi);
    }
    for (std::size_t from = 0; !shapes.empty() && from <= shapes.size();) {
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
