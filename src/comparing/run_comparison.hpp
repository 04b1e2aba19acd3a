// Scoring one run against the reference: the report's row for it.
//
// `compareRun` joins the two inputs' reads (placements by identifier, reader/placement_join.hpp,
// or fingerprints of names, inputs/named_reads.hpp, each in sorted order, or the reference's
// sorted reads beside the places a run was given on them, placing/placed_run.hpp) twice: once to
// count each reference cluster's reads that the run holds, once to file the run clusters of
// those reads under their reference cluster, so that each reference cluster's row of the
// contingency table is counted on its own, in one array of the run's clusters. Named inputs
// are joined bucket by bucket on up to `metricThreads` threads, each counting the rows of its
// buckets in an array of its own (8 bytes a reference cluster, threads bounded so that these
// stay below a byte a read). From the rows
// come the best overlaps, and so clusterscore's sensitivity, precision and F-measure by its
// own functions (comparison.hpp), the split and merged clusters, and the contingency table of
// the standard metrics (metrics/scores.hpp): the reference's distinct reads, each in its first
// cluster, a reference read that the run lacks being a run cluster of its own and a run read
// that the reference lacks left out. Memory: 4 bytes a shared read, 8 a cluster of either side
// and the table's cells. Given a `DetailSink`, it also tells what it found of every cluster of
// both sides, for the per-cluster table and the report page: the reference clusters' rows as
// its loop finishes them, then the whole detail (4 more bytes a reference cluster and 8 a run
// cluster while it lasts).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "comparison.hpp"
#include "inputs/identifier_reads.hpp"
#include "inputs/named_reads.hpp"
#include "metrics/contingency_table.hpp"
#include "metrics/scores.hpp"
#include "placing/placed_run.hpp"

namespace clusterscore::report {

// The reference as the report's table shows it.
struct ReferenceSummary {
    std::string name;
    std::uint64_t reads = 0;  // distinct
    std::uint64_t clusters = 0;
};

struct RunRow {
    std::string run;
    std::uint64_t reads = 0;  // memberships listed
    std::uint64_t clusters = 0;
    std::uint64_t lacks = 0;   // reference reads the run does not list (see engine's --reads)
    std::uint64_t extra = 0;   // run reads the reference does not list
    std::uint64_t shared = 0;  // reads both list
    float sensitivity = 0;
    float precision = 0;
    float fMeasure = 0;
    metrics::Scores metrics;
    std::uint64_t split = 0;
    std::uint64_t merged = 0;
};

// What a run's comparison found of each cluster of either side, for the per-cluster table and
// the report page: valid while the sink that `compareRun` was given runs. Clusters are numbered
// as in their input; `cells` holds the contingency table's cells by reference cluster, then by
// run cluster, where a run cluster from `runClusters()` on is a reference read that the run
// lacks.
struct RunColumn {
    std::uint32_t count = 0;        // the comparison's own: reads in the current row
    std::uint32_t rowsReached = 0;  // reference clusters that share a read with it
    std::uint64_t size = 0;         // its reads that the reference lists
    Overlap best = kNoOverlap;      // the reference cluster sharing the most, the first on a tie
};

struct ClusterMatch {
    std::uint64_t size = 0;      // distinct reads
    Overlap best = kNoOverlap;   // the other side's cluster sharing the most, the first on a tie
    std::uint32_t partners = 0;  // the other side's clusters that share a read with it
    std::uint64_t lacking = 0;   // its reads that the other side does not list
};

// The reference clusters as the comparison found them: row r shares rowStart[r + 1] -
// rowStart[r] reads with the run, its best overlap is referenceBest[r], and partners[r] run
// clusters share reads with it.
struct ReferenceRows {
    std::span<const std::uint64_t> referenceSizes;
    std::span<const std::uint64_t> rowStart;
    std::span<const Overlap> referenceBest;
    std::span<const std::uint32_t> partners;

    std::uint32_t referenceClusters() const {
        return static_cast<std::uint32_t>(referenceSizes.size());
    }
    ClusterMatch reference(std::uint32_t r) const {
        const std::uint64_t lacking = referenceSizes[r] - (rowStart[r + 1] - rowStart[r]);
        return ClusterMatch{referenceSizes[r], referenceBest[r], partners[r], lacking};
    }
};

struct ComparisonDetail : ReferenceRows {
    std::span<const RunColumn> columns;
    std::span<const std::uint64_t> runSizes;  // distinct reads
    std::span<const metrics::ContingencyCell> cells;

    std::uint32_t runClusters() const { return static_cast<std::uint32_t>(columns.size()); }
    // The first cell of reference cluster r, or of the first one after it that has cells.
    std::size_t firstCellOf(std::uint32_t r) const {
        return static_cast<std::size_t>(
            std::lower_bound(cells.begin(), cells.end(), r,
                             [](const metrics::ContingencyCell& cell, std::uint32_t row) {
                                 return cell.reference < row;
                             }) -
            cells.begin());
    }
    ClusterMatch run(std::uint32_t c) const {
        const RunColumn& column = columns[c];
        return ClusterMatch{runSizes[c], column.best, column.rowsReached,
                            runSizes[c] - column.size};
    }
};

// The reference clusters' rows as the comparison's loop finishes them, so that they can be
// written while it runs: row r is final once `waitFor(r + 1)` has returned.
struct ReferenceProgress : ReferenceRows {
    const std::atomic<std::uint32_t>* finished = nullptr;  // rows final

    // Waits until rows [0, end) are final.
    void waitFor(std::uint32_t end) const {
        for (std::uint32_t now; (now = finished->load(std::memory_order_acquire)) < end;)
            finished->wait(now, std::memory_order_acquire);
    }
};

// What a run's comparison tells of its clusters: `referenceRows` is called on a thread of its
// own as the loop over the reference clusters begins (or after it, with one thread), and
// returns once it has taken them all; `detail` after the loop, before the metrics are taken.
struct DetailSink {
    std::function<void(const ReferenceProgress&)> referenceRows;
    std::function<void(const ComparisonDetail&)> detail;
    explicit operator bool() const { return static_cast<bool>(detail); }
};

// The reference's cluster sizes in distinct reads, which every run's comparison needs; on up to
// `threads` threads, each counting in an array of its own (bounded as the joins' are).
std::vector<std::uint64_t> clusterSizes(const IdentifierReads& input, unsigned threads = 1);
std::vector<std::uint64_t> clusterSizes(const NamedReads& input, unsigned threads = 1);
std::vector<std::uint64_t> clusterSizes(const PlacedRun& run);

// Cluster files compared by identifier, and inputs compared by their reads' names. A sink, when
// given, is called with the comparison's detail.
RunRow compareRun(const IdentifierReads& reference,
                  const std::vector<std::uint64_t>& referenceSizes, const IdentifierReads& run,
                  unsigned metricThreads, const DetailSink& sink = {});
RunRow compareRun(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const NamedReads& run, unsigned metricThreads, const DetailSink& sink = {});
// A named run placed on the reference's reads as it was parsed (placing/placed_run.hpp): the same
// row as the run read by readNamedReads gives.
RunRow compareRun(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const PlacedRun& run, unsigned metricThreads, const DetailSink& sink = {});

}  // namespace clusterscore::report
