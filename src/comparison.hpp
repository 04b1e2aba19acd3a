// Comparing two clusterings.
//
// `representantReads` joins the two files' `ReadClusterMap`s: every read that both files hold
// is a shared read of its cluster in the first file and its cluster in the second, and every
// read of the first file that the second lacks is counted in `missingReads`. From the shared
// reads it fills two `SharedReadTable`s, one per direction, with every cluster's best overlap
// (the most reads it shares with any one cluster of the other file).
// `computePrecisionAndRecall` turns the sums of best overlaps into the two scores:
//   sensitivity = sum over first-file clusters / (second file's tokens + missingReads)
//   precision   = sum over second-file clusters / second file's tokens
// Counts are 64-bit; each sum and divisor is rounded to single precision and divided in single
// precision. A zero divisor is not guarded: it comes with a zero sum and gives a not-a-number,
// which the report prints as "-nan".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cluster_file.hpp"

namespace clusterscore {

// The best overlap of every cluster of one file with the clusters of the other file.
//
// Row r holds the cluster of the other file that shares the most reads with cluster r (the
// lowest-numbered one among equals) and the number of reads they share; a cluster that shares
// no read has `kNoOverlap` there. Only the best overlap of a row is ever needed for the scores,
// so a table takes one entry per cluster, whatever the number of pairs of overlapping clusters.
struct Overlap {
    std::uint32_t otherCluster;
    // The shared reads less one: an overlap has at least one, and so up to 2^32 fit in 32 bits.
    std::uint32_t moreSharedReads;
};
constexpr std::uint32_t kNoCluster = UINT32_MAX;  // no cluster index reaches it
constexpr Overlap kNoOverlap{kNoCluster, 0};
constexpr Overlap overlapOf(std::uint32_t otherCluster, std::uint64_t sharedReads) {
    return Overlap{otherCluster, static_cast<std::uint32_t>(sharedReads - 1)};
}
constexpr std::uint64_t sharedReadsOf(const Overlap& overlap) {
    return overlap.otherCluster == kNoCluster ? 0 : std::uint64_t{overlap.moreSharedReads} + 1;
}

struct SharedReadTable {
    std::uint32_t otherClusterCount = 0;
    std::vector<Overlap> bestOverlaps;  // one per row
};

// A table with `rows` rows that share nothing.
SharedReadTable emptySharedReadTable(std::uint32_t rows);

// Fills both tables from the two maps and counts the first file's reads missing from the second.
// Each table has one row per cluster of its own file, sharing nothing (`emptySharedReadTable`);
// every cluster index in `firstMap` is below `firstClusterCount`, every one in `secondMap` below
// `secondClusterCount`.
void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount);

void computePrecisionAndRecall(float& sensitivity, float& precision,
                               const SharedReadTable& firstTable,
                               const SharedReadTable& secondTable, std::uint64_t missingReads,
                               std::uint64_t secondTokenCount);

// Harmonic mean of the two scores, in single precision and in this order:
// (precision + precision) * sensitivity / (sensitivity + precision).
float fMeasureOf(float sensitivity, float precision);

// The three report lines, each score written by `scoreText` (util/score_text.hpp): as "%g"
// writes it widened to double, and a not-a-number as "-nan" on every machine.
std::string formatReport(float sensitivity, float precision, float fMeasure);

}  // namespace clusterscore
