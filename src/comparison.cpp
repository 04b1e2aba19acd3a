#include "comparison.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "util/large_buffer.hpp"
#include "util/score_text.hpp"

namespace clusterscore {

SharedReadTable emptySharedReadTable(std::uint32_t rows) {
    SharedReadTable table;
    table.bestOverlaps.assign(rows, kNoOverlap);
    return table;
}

namespace {

// Reads a map's entries in order across its spans. `kNative` cursors read the reader's own
// 8-byte entries, with the shift and width fixed at compile time.
template <bool kNative>
struct EntryCursor {
    EntryDecoder decoder;
    const EntrySpan* span;
    const EntrySpan* spansEnd;
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    // The end of the spans that follow on from this one in memory, as packed ones do: entries
    // up to there can be looked ahead at.
    const unsigned char* aheadEnd = nullptr;
    const EntrySpan* runLast = nullptr;  // the last span that ends before aheadEnd

    explicit EntryCursor(const ReadClusterMap& map)
        : decoder(map), span(map.spans.data()), spansEnd(map.spans.data() + map.spans.size()) {
        enterSpan();
    }
    static std::uint64_t nativeWord(const unsigned char* entry) {
        std::uint64_t word;
        std::memcpy(&word, entry, sizeof word);
        return word;
    }
    std::size_t entryBytes() const {
        if constexpr (kNative) return 8;
        return decoder.entryBytes;
    }
    std::uint32_t clusterAt(const unsigned char* entry) const {
        if constexpr (kNative) return static_cast<std::uint32_t>(nativeWord(entry));
        return decoder.cluster(entry);
    }

    bool done() const { return at == end; }
    std::uint32_t key() const {
        if constexpr (kNative) return static_cast<std::uint32_t>(nativeWord(at) >> 32);
        return decoder.key(*span, at);
    }
    std::uint32_t cluster() const { return clusterAt(at); }
    // The cluster `ahead` entries on, if it is at hand.
    bool hasAhead(std::size_t ahead) const {
        return static_cast<std::size_t>(aheadEnd - at) > ahead * entryBytes();
    }
    std::uint32_t clusterAhead(std::size_t ahead) const {
        return clusterAt(at + ahead * entryBytes());
    }
    void next() {
        at += entryBytes();
        if (at == end) {
            ++span;
            enterSpan();
        }
    }
    void enterSpan() {
        while (span != spansEnd && span->size == 0)
            ++span;
        if (span == spansEnd) return;
        at = span->data;
        end = at + span->size * entryBytes();
        if (runLast == nullptr || span > runLast) {
            runLast = span;
            aheadEnd = end;
            while (runLast + 1 != spansEnd && runLast[1].data == aheadEnd) {
                ++runLast;
                aheadEnd += runLast->size * entryBytes();
            }
        }
    }
};

// How far ahead in the first map `joinMaps` announces clusters, so that what the caller looks up
// for them is on its way from memory when their turn comes.
constexpr std::size_t kLookAhead = 32;
constexpr std::size_t kCachedTableBytes = std::size_t{1} << 18;

// Walks the two maps side by side (both are sorted by the same key) and calls `shared(a, b)` for
// every read in both, with its cluster in each file, and `upcoming(a)` with the cluster of the
// first-file entry kLookAhead places ahead (within one span); returns the count of first-file
// reads that the second file lacks.
template <bool kFirstNative, bool kSecondNative, typename OnShared, typename Upcoming>
std::uint64_t joinMapsAs(const ReadClusterMap& first, const ReadClusterMap& second,
                         OnShared& shared, Upcoming& upcoming) {
    EntryCursor<kFirstNative> a(first);
    EntryCursor<kSecondNative> b(second);
    std::uint64_t inBoth = 0;
    while (!a.done() && !b.done()) {
        const std::uint32_t keyA = a.key();
        const std::uint32_t keyB = b.key();
        if (keyA == keyB) {
            if (a.hasAhead(kLookAhead)) upcoming(a.clusterAhead(kLookAhead));
            shared(a.cluster(), b.cluster());
            ++inBoth;
            a.next();
            b.next();
        } else if (keyA < keyB) {
            a.next();
        } else {
            b.next();
        }
    }
    return first.size - inBoth;
}

template <typename OnShared, typename Upcoming>
std::uint64_t joinMaps(const ReadClusterMap& first, const ReadClusterMap& second, OnShared shared,
                       Upcoming upcoming) {
    const bool firstNative = first.entryBytes == 8;
    if (second.entryBytes == 8) {
        return firstNative ? joinMapsAs<true, true>(first, second, shared, upcoming)
                           : joinMapsAs<false, true>(first, second, shared, upcoming);
    }
    return firstNative ? joinMapsAs<true, false>(first, second, shared, upcoming)
                       : joinMapsAs<false, false>(first, second, shared, upcoming);
}

// Makes `overlap` the best of `best` unless `best` has more reads, or as many with a cluster
// numbered lower.
void offer(Overlap& best, Overlap overlap) {
    const std::uint64_t have = sharedReadsOf(best);
    const std::uint64_t offered = sharedReadsOf(overlap);
    if (offered > have || (offered == have && overlap.otherCluster < best.otherCluster)) {
        best = overlap;
    }
}

}  // namespace

void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount) {
    firstTable.otherClusterCount = secondClusterCount;
    secondTable.otherClusterCount = firstClusterCount;
    std::vector<Overlap>& firstBest = firstTable.bestOverlaps;
    std::vector<Overlap>& secondBest = secondTable.bestOverlaps;

    // Most reads of a cluster usually land in one cluster of the other file: the first one a
    // cluster meets is its partner, counted in place in the first table's row. Every other shared
    // read is counted per row by the join, which also keeps its pair of clusters: all of them in
    // 4 bytes each when both cluster indices fit in 32 bits together; otherwise the pairs of the
    // first few (up to one for every 8 shared reads, so they take at most a byte per read), all
    // of them being marked in `isOther`, one bit per shared read in join order. Their clusters of
    // the second file are then filed under their rows, from the kept pairs when they are all
    // there and else by a second join, so that each row is counted on its own.
    std::vector<std::uint64_t> otherStart(std::size_t{firstClusterCount} + 1, 0);
    const std::size_t mostShared = std::min(firstMap.size, secondMap.size);
    const unsigned firstBits =
        firstClusterCount <= 1 ? 0 : static_cast<unsigned>(std::bit_width(firstClusterCount - 1u));
    const unsigned secondBits =
        secondClusterCount <= 1 ? 1
                                : static_cast<unsigned>(std::bit_width(secondClusterCount - 1u));
    const bool narrowPairs = firstBits + secondBits <= 32;
    std::vector<std::uint32_t> narrowOthers;
    std::vector<std::uint64_t> isOther;
    std::vector<std::uint64_t> otherPairs;
    // Reserved for the most there could be; only the part written takes memory.
    if (narrowPairs) {
        narrowOthers.reserve(mostShared);
    } else {
        isOther.assign(mostShared / 64 + 1, 0);
        otherPairs.reserve(mostShared / 8);
    }
    std::uint64_t sharedRead = 0;
    std::uint64_t otherCount = 0;
    const auto countShared = [&](std::uint32_t a, std::uint32_t b) {
        Overlap& partner = firstBest[a];
        if (partner.otherCluster == kNoCluster) {
            partner.otherCluster = b;
        } else if (partner.otherCluster == b) {
            ++partner.moreSharedReads;
        } else {
            ++otherStart[a + std::size_t{1}];
            if (narrowPairs) {
                narrowOthers.push_back(
                    static_cast<std::uint32_t>(std::uint64_t{a} << secondBits | b));
            } else {
                isOther[sharedRead / 64] |= std::uint64_t{1} << (sharedRead % 64);
                if (otherCount < otherPairs.capacity()) {
                    otherPairs.push_back(std::uint64_t{a} << 32 | b);
                }
            }
            ++otherCount;
        }
        ++sharedRead;
    };
    // A first table that the caches hold is not worth prefetching from.
    if (firstBest.size() * sizeof(Overlap) > kCachedTableBytes) {
        missingReads = joinMaps(firstMap, secondMap, countShared,
                                [&](std::uint32_t a) { __builtin_prefetch(&firstBest[a]); });
    } else {
        missingReads = joinMaps(firstMap, secondMap, countShared, [](std::uint32_t) {});
    }
    for (std::size_t r = 1; r < otherStart.size(); ++r)
        otherStart[r] += otherStart[r - 1];
    LargeArray<std::uint32_t> others(otherCount);
    // Each row start serves as the row's write cursor, which leaves it at the next row's start;
    // one shift afterwards puts every start back.
    if (narrowPairs) {
        const std::uint64_t secondMask = (std::uint64_t{1} << secondBits) - 1;
        for (const std::uint32_t pair : narrowOthers) {
            others[otherStart[std::uint64_t{pair} >> secondBits]++] =
                static_cast<std::uint32_t>(pair & secondMask);
        }
        narrowOthers = {};
    } else if (otherCount == otherPairs.size()) {
        for (const std::uint64_t pair : otherPairs) {
            others[otherStart[pair >> 32]++] = static_cast<std::uint32_t>(pair);
        }
    } else {
        otherPairs = {};
        sharedRead = 0;
        joinMaps(
            firstMap, secondMap,
            [&](std::uint32_t a, std::uint32_t b) {
                if ((isOther[sharedRead / 64] >> (sharedRead % 64)) & 1) {
                    others[otherStart[a]++] = b;
                }
                ++sharedRead;
            },
            [&](std::uint32_t a) { __builtin_prefetch(&otherStart[a]); });
    }
    for (std::size_t r = otherStart.size() - 1; r > 0; --r)
        otherStart[r] = otherStart[r - 1];
    otherStart[0] = 0;
    isOther = {};
    otherPairs = {};

    // Row by row: count each cluster among the others in `tally`, keeping the distinct ones at
    // the front of the row, then offer every overlap to both tables and clear the tally.
    std::vector<std::uint32_t> tally(others.size() != 0 ? secondClusterCount : 0, 0);
    for (std::uint32_t a = 0; a < firstClusterCount; ++a) {
        if (a + kLookAhead < firstClusterCount) {
            const std::uint32_t upcoming = firstBest[a + kLookAhead].otherCluster;
            if (upcoming != kNoCluster) __builtin_prefetch(&secondBest[upcoming]);
        }
        const Overlap partner = firstBest[a];
        if (partner.otherCluster == kNoCluster) continue;
        offer(secondBest[partner.otherCluster], Overlap{a, partner.moreSharedReads});
        const std::uint64_t begin = otherStart[a];
        std::uint64_t distinct = begin;
        for (std::uint64_t i = begin; i < otherStart[a + std::size_t{1}]; ++i) {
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
