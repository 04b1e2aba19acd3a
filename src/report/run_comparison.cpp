/*
 * Builds a run's report row from a contingency table made one reference cluster at a time. Two
 * identical joins form a counting sort: the first sizes each reference cluster's slice, the second
 * fills it with run cluster numbers. The row loop then tallies each slice into table cells, best
 * overlaps on both sides and the split and merged counts, from which the scores are computed.
 * `clusterSizes` must have been called on the same reference, since lacking reads are found by
 * subtracting from its sizes.
 */
#include "report/run_comparison.hpp"

#include <algorithm>
#include <utility>

#include "comparison.hpp"
#include "reader/placement_join.hpp"

namespace clusterscore::report {

std::vector<std::uint64_t> clusterSizes(const PlacedInput& input) {
    std::vector<std::uint64_t> sizes(input.clusters, 0);
    forEachPlacement(input.placements,
                     [&](std::uint32_t, std::uint32_t cluster) { ++sizes[cluster]; });
    return sizes;
}

RunRow compareRun(const PlacedInput& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const PlacedInput& run, unsigned metricThreads) {
    const std::uint32_t rows = reference.clusters;
    const std::uint32_t columns = run.clusters;
    RunRow row;
    row.run = run.name;
    row.reads = run.memberships;
    row.clusters = columns;

    // Where each row's run clusters start in `filed`, row r + 1's start ending row r's.
    std::vector<std::uint64_t> rowStart(std::size_t{rows} + 1, 0);
    row.lacks = joinMaps(
        reference.placements, run.placements,
        [&](std::uint32_t r, std::uint32_t) { ++rowStart[std::size_t{r} + 1]; },
        [](std::uint32_t) {});
    // Counts become offsets: clusters with 2, 0 and 3 shared reads give 0, 2, 0, 3 and then 0, 2,
    // 2, 5, the last being the total.
    for (std::uint32_t r = 0; r < rows; ++r)
        rowStart[r + 1] += rowStart[r];
    row.shared = rowStart[rows];
    row.extra = run.placements.size - row.shared;
    std::vector<std::uint32_t> filed(row.shared);
    {
        // Write cursors are a copy, because the row loop still needs `rowStart` as slice bounds.
        std::vector<std::uint64_t> next(rowStart.begin(), rowStart.end() - 1);
        joinMaps(
            reference.placements, run.placements,
            [&](std::uint32_t r, std::uint32_t c) { filed[next[r]++] = c; },
            [&](std::uint32_t r) { __builtin_prefetch(&next[r]); });
    }

    SharedReadTable referenceBest = emptySharedReadTable(rows);
    SharedReadTable runBest = emptySharedReadTable(columns);
    metrics::ContingencyTable table;
    table.referenceSizes = referenceSizes;
    table.runSizes.assign(columns, 0);
    table.items = reference.placements.size;
    std::vector<std::uint64_t> count(columns, 0);
    std::vector<std::uint32_t> touched;
    std::vector<std::uint32_t> rowsOfColumn(columns, 0);
    for (std::uint32_t r = 0; r < rows; ++r) {
        touched.clear();
        for (std::uint64_t i = rowStart[r]; i < rowStart[r + 1]; ++i) {
            const std::uint32_t c = filed[i];
            // The first hit records the column, so that sorting and resetting touch only the
            // clusters this row reaches.
            if (count[c]++ == 0) touched.push_back(c);
        }
        // Cells in column order, so that the lowest column wins a tie, as in the scorer.
        std::sort(touched.begin(), touched.end());
        std::uint64_t best = 0;
        for (const std::uint32_t c : touched) {
            // Zeroes the counter as it is read, since the next row expects `count` to be all
            // zeros.
            const std::uint64_t shared = std::exchange(count[c], 0);
            table.cells.push_back(metrics::ContingencyCell{r, c, shared});
            table.runSizes[c] += shared;
            ++rowsOfColumn[c];
            if (shared > best) {
                best = shared;
                referenceBest.bestOverlaps[r] = overlapOf(c, shared);
            }
            // Rows come in ascending order and the comparison is strict, so the lowest reference
            // cluster wins a tie.
            if (shared > sharedReadsOf(runBest.bestOverlaps[c])) {
                runBest.bestOverlaps[c] = overlapOf(r, shared);
            }
        }
        const std::uint64_t lacking = referenceSizes[r] - (rowStart[r + 1] - rowStart[r]);
        // Lacking reads count as pieces: four reads in one run cluster and one lacking give 1 + 1,
        // a split.
        if (touched.size() + lacking >= 2) ++row.split;
        // Each lacking read is a run cluster of its own.
        for (std::uint64_t i = 0; i < lacking; ++i) {
            // New columns are numbered past the real ones: with 3 run clusters, the first lacking
            // read gets column 3, the next 4.
            table.cells.push_back(
                metrics::ContingencyCell{r, static_cast<std::uint32_t>(table.runSizes.size()), 1});
            table.runSizes.push_back(1);
        }
    }
    filed = {};
    for (const std::uint32_t rowsReached : rowsOfColumn)
        row.merged += rowsReached >= 2;

    computePrecisionAndRecall(row.sensitivity, row.precision, referenceBest, runBest, row.lacks,
                              run.memberships);
    row.fMeasure = fMeasureOf(row.sensitivity, row.precision);
    row.metrics = metrics::score(table, metricThreads);
    return row;
}

}  // namespace clusterscore::report
