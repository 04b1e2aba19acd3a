#include "comparison.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "reader/placement_join.hpp"
#include "util/large_buffer.hpp"
#include "util/score_text.hpp"

namespace clusterscore {

SharedReadTable emptySharedReadTable(std::uint32_t rows) {
    SharedReadTable table;
    table.bestOverlaps.assign(rows, kNoOverlap);
    return table;
}

namespace {

constexpr std::size_t kCachedTableBytes = std::size_t{1} << 18;

// Makes `overlap` the best of `best` unless `best` has more reads, or as many with a cluster
// numbered lower.
void offer(Overlap& best, Overlap overlap) {
    const std::uint64_t have = sharedReadsOf(best);
    const std::uint64_t offered = sharedReadsOf(overlap);
    if (offered > have || (offered == have && overlap.otherCluster < best.otherCluster)) {
        best = overlap;
    }
}

// Most reads of a cluster usually land in one cluster of the other file: the first one a
// cluster meets is its partner, counted in place in the first table's row. Every other shared
// read is an "other read" of its row, which the first join keeps the pair of clusters of: all of
// them in 4 bytes each when both cluster indices fit in 32 bits together (`narrowPairs`);
// otherwise the pairs of the first few (up to one for every 8 shared reads, so they take at most
// a byte per read), all of them being marked in `isOther`, one bit per shared read in join
// order. Their clusters of the second file are then filed under their rows, from the kept pairs
// when they are all there and else by a second join, so that each row is counted on its own.
struct OtherReads {
    // Per row of the first table, one more: first each row's count of other reads (at r + 1),
    // then where each row's other reads start (at r), row r + 1's start ending row r.
    std::vector<std::uint64_t> rowStart;
    unsigned secondBits = 0;  // bits of a second-file cluster index in a narrow pair
    bool narrow = false;
    std::vector<std::uint32_t> narrowPairs;  // first << secondBits | second
    std::vector<std::uint64_t> isOther;      // for wide pairs: one bit per shared read
    std::vector<std::uint64_t> widePairs;    // first << 32 | second, the first few
    std::uint64_t count = 0;
};

// Chooses how the other reads' pairs are kept and reserves room for the most there could be;
// only the part written takes memory.
OtherReads reserveOtherReads(std::uint32_t firstClusterCount, std::uint32_t secondClusterCount,
                             std::size_t mostShared) {
    OtherReads reads;
    reads.rowStart.assign(std::size_t{firstClusterCount} + 1, 0);
    const unsigned firstBits =
        firstClusterCount <= 1 ? 0 : static_cast<unsigned>(std::bit_width(firstClusterCount - 1u));
    reads.secondBits = secondClusterCount <= 1
                           ? 1
                           : static_cast<unsigned>(std::bit_width(secondClusterCount - 1u));
    reads.narrow = firstBits + reads.secondBits <= 32;
    if (reads.narrow) {
        reads.narrowPairs.reserve(mostShared);
    } else {
        reads.isOther.assign(mostShared / 64 + 1, 0);
        reads.widePairs.reserve(mostShared / 8);
    }
    return reads;
}

// The first join: counts every row's partner in place in `firstBest`, keeps the other reads in
// `reads`, and returns the count of first-file reads that the second file lacks. Compiled on its
// own, with the join and the count of each shared read inlined into it whatever the compiler's
// budget says: left to the budget, a call per shared read, or the join as a function of its own,
// cost the realistic 10M pair some 5% of its time and many-small some 6%.
[[gnu::noinline, gnu::flatten]] std::uint64_t countPartnersAndKeepOtherReads(
    const ReadClusterMap& firstMap, const ReadClusterMap& secondMap,
    std::vector<Overlap>& firstBest, OtherReads& reads) {
    // Constants and counters of the join's own, which no store in it can be taken to change.
    const bool narrow = reads.narrow;
    const unsigned secondBits = reads.secondBits;
    std::uint64_t sharedRead = 0;
    std::uint64_t otherCount = 0;
    const auto countShared = [&](std::uint32_t a, std::uint32_t b) {
        Overlap& partner = firstBest[a];
        if (partner.otherCluster == kNoCluster) {
            partner.otherCluster = b;
        } else if (partner.otherCluster == b) {
            ++partner.moreSharedReads;
        } else {
            ++reads.rowStart[a + std::size_t{1}];
            if (narrow) {
                reads.narrowPairs.push_back(
                    static_cast<std::uint32_t>(std::uint64_t{a} << secondBits | b));
            } else {
                reads.isOther[sharedRead / 64] |= std::uint64_t{1} << (sharedRead % 64);
                if (otherCount < reads.widePairs.capacity()) {
                    reads.widePairs.push_back(std::uint64_t{a} << 32 | b);
                }
            }
            ++otherCount;
        }
        ++sharedRead;
    };
    std::uint64_t missingReads = 0;
    // A first table that the caches hold is not worth prefetching from.
    if (firstBest.size() * sizeof(Overlap) > kCachedTableBytes) {
        missingReads = joinMaps(firstMap, secondMap, countShared,
                                [&](std::uint32_t a) { __builtin_prefetch(&firstBest[a]); });
    } else {
        missingReads = joinMaps(firstMap, secondMap, countShared, [](std::uint32_t) {});
    }
    reads.count = otherCount;
    return missingReads;
}

// Turns the rows' counts (row r's at r + 1) into where each row starts (at r + 1: the start of
// the row after).
void sumRowCounts(std::vector<std::uint64_t>& rowStart) {
    for (std::size_t r = 1; r < rowStart.size(); ++r)
        rowStart[r] += rowStart[r - 1];
}

// Files the other reads' second-file clusters under their rows; every row's start, used as its
// write cursor, ends at the next row's start (`shiftRowStartsBack` puts them back). Each way
// drops the pairs it has filed from.
void fileNarrowPairs(OtherReads& reads, LargeArray<std::uint32_t>& others) {
    const std::uint64_t secondMask = (std::uint64_t{1} << reads.secondBits) - 1;
    for (const std::uint32_t pair : reads.narrowPairs) {
        others[reads.rowStart[std::uint64_t{pair} >> reads.secondBits]++] =
            static_cast<std::uint32_t>(pair & secondMask);
    }
    reads.narrowPairs = {};
}

void fileWidePairs(OtherReads& reads, LargeArray<std::uint32_t>& others) {
    for (const std::uint64_t pair : reads.widePairs) {
        others[reads.rowStart[pair >> 32]++] = static_cast<std::uint32_t>(pair);
    }
    reads.widePairs = {};
}

// When not every wide pair could be kept: a second join finds the marked shared reads again.
void fileMarkedReadsBySecondJoin(const ReadClusterMap& firstMap, const ReadClusterMap& secondMap,
                                 OtherReads& reads, LargeArray<std::uint32_t>& others) {
    reads.widePairs = {};
    std::uint64_t sharedRead = 0;
    joinMaps(
        firstMap, secondMap,
        [&](std::uint32_t a, std::uint32_t b) {
            if ((reads.isOther[sharedRead / 64] >> (sharedRead % 64)) & 1) {
                others[reads.rowStart[a]++] = b;
            }
            ++sharedRead;
        },
        [&](std::uint32_t a) { __builtin_prefetch(&reads.rowStart[a]); });
}

// After filing each row's start is the next row's: one shift puts every start back.
void shiftRowStartsBack(std::vector<std::uint64_t>& rowStart) {
    for (std::size_t r = rowStart.size() - 1; r > 0; --r)
        rowStart[r] = rowStart[r - 1];
    rowStart[0] = 0;
}

// The other reads' second-file clusters, row after row of the first table; `reads.rowStart`
// then says where each row starts, and the pairs and marks are dropped.
LargeArray<std::uint32_t> otherReadsByRow(const ReadClusterMap& firstMap,
                                          const ReadClusterMap& secondMap, OtherReads& reads) {
    sumRowCounts(reads.rowStart);
    LargeArray<std::uint32_t> others(reads.count);
    if (reads.narrow) {
        fileNarrowPairs(reads, others);
    } else if (reads.count == reads.widePairs.size()) {
        fileWidePairs(reads, others);
    } else {
        fileMarkedReadsBySecondJoin(firstMap, secondMap, reads, others);
    }
    shiftRowStartsBack(reads.rowStart);
    reads.isOther = {};
    return others;
}

// Row by row: offers each row's partner to the second table, counts each cluster among the
// row's other reads in `tally`, keeping the distinct ones at the front of the row, then offers
// every overlap to both tables and clears the tally.
void offerOverlapsRowByRow(const std::vector<std::uint64_t>& rowStart,
                           LargeArray<std::uint32_t>& others, std::uint32_t secondClusterCount,
                           std::vector<Overlap>& firstBest, std::vector<Overlap>& secondBest) {
    const auto firstClusterCount = static_cast<std::uint32_t>(firstBest.size());
    std::vector<std::uint32_t> tally(others.size() != 0 ? secondClusterCount : 0, 0);
    for (std::uint32_t a = 0; a < firstClusterCount; ++a) {
        if (a + kLookAhead < firstClusterCount) {
            const std::uint32_t upcoming = firstBest[a + kLookAhead].otherCluster;
            if (upcoming != kNoCluster) __builtin_prefetch(&secondBest[upcoming]);
        }
        const Overlap partner = firstBest[a];
        if (partner.otherCluster == kNoCluster) continue;
        offer(secondBest[partner.otherCluster], Overlap{a, partner.moreSharedReads});
        const std::uint64_t begin = rowStart[a];
        std::uint64_t distinct = begin;
        for (std::uint64_t i = begin; i < rowStart[a + std::size_t{1}]; ++i) {
            const std::uint32_t b = others[i];
            if (tally[b]++ == 0) others[distinct++] = b;
        }
        for (std::uint64_t i = begin; i < distinct; ++i) {
            const std::uint32_t b = others[i];
            const std::uint64_t shared = std::exchange(tally[b], 0);
            offer(firstBest[a], overlapOf(b, shared));
            offer(secondBest[b], overlapOf(a, shared));
        }
    }
}

}  // namespace

void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount) {
    firstTable.otherClusterCount = secondClusterCount;
    secondTable.otherClusterCount = firstClusterCount;
    OtherReads reads = reserveOtherReads(firstClusterCount, secondClusterCount,
                                         std::min(firstMap.size, secondMap.size));
    missingReads =
        countPartnersAndKeepOtherReads(firstMap, secondMap, firstTable.bestOverlaps, reads);
    LargeArray<std::uint32_t> others = otherReadsByRow(firstMap, secondMap, reads);
    offerOverlapsRowByRow(reads.rowStart, others, secondClusterCount, firstTable.bestOverlaps,
                          secondTable.bestOverlaps);
}

namespace {

// The sum over the table's rows of each row's best overlap.
std::uint64_t sumOfBestOverlaps(const SharedReadTable& table) {
    std::uint64_t sum = 0;
    for (const Overlap& best : table.bestOverlaps)
        sum += sharedReadsOf(best);
    return sum;
}

}  // namespace

void computePrecisionAndRecall(float& sensitivity, float& precision,
                               const SharedReadTable& firstTable,
                               const SharedReadTable& secondTable, std::uint64_t missingReads,
                               std::uint64_t secondTokenCount) {
    const auto firstSum = static_cast<float>(sumOfBestOverlaps(firstTable));
    const auto secondSum = static_cast<float>(sumOfBestOverlaps(secondTable));
    sensitivity = firstSum / static_cast<float>(missingReads + secondTokenCount);
    precision = secondSum / static_cast<float>(secondTokenCount);
}

float fMeasureOf(float sensitivity, float precision) {
    const float twicePrecision = precision + precision;
    const float product = twicePrecision * sensitivity;
    return product / (sensitivity + precision);
}

std::string formatReport(float sensitivity, float precision, float fMeasure) {
    return "Sensitivity " + scoreText(sensitivity) + "\nPrecision " + scoreText(precision) +
           "\nF-measure " + scoreText(fMeasure) + "\n";
}

}  // namespace clusterscore
