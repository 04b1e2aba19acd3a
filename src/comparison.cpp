#include "comparison.hpp"

#include <algorithm>
#include <cstdio>

#include "pair_counts.hpp"

namespace clusterscore {

SharedReadTable emptySharedReadTable(std::uint32_t rows) {
    SharedReadTable table;
    table.rowStart.assign(static_cast<std::size_t>(rows) + 1, 0);
    return table;
}

namespace {

// Reads a map's entries in order across its spans.
struct EntryCursor {
    const EntrySpan* span;
    const EntrySpan* spansEnd;
    const std::uint64_t* at = nullptr;
    const std::uint64_t* end = nullptr;

    explicit EntryCursor(const ReadClusterMap& map)
        : span(map.spans.data()), spansEnd(map.spans.data() + map.spans.size()) {
        enterSpan();
    }
    bool done() const { return at == end; }
    void next() {
        if (++at == end) {
            ++span;
            enterSpan();
        }
    }
    void enterSpan() {
        while (span != spansEnd && span->size == 0) ++span;
        if (span == spansEnd) return;
        at = span->data;
        end = at + span->size;
    }
};

// Walks the two maps side by side (both are sorted by the same key) and calls `shared(a, b)` for
// every read in both, with its cluster in each file; returns the count of first-file reads that
// the second file lacks.
template <typename OnShared>
std::uint64_t joinMaps(const ReadClusterMap& first, const ReadClusterMap& second,
                       OnShared shared) {
    EntryCursor a(first);
    EntryCursor b(second);
    std::uint64_t inBoth = 0;
    while (!a.done() && !b.done()) {
        const std::uint64_t keyA = *a.at >> 32;
        const std::uint64_t keyB = *b.at >> 32;
        if (keyA == keyB) {
            shared(entryCluster(*a.at), entryCluster(*b.at));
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

// Lays the counted pairs out as rows of `table`, by the cluster that `rowOf` picks from a pair.
template <typename RowOf, typename OtherOf>
void fillRows(SharedReadTable& table, const PairCounts& pairs, RowOf rowOf, OtherOf otherOf) {
    std::vector<std::uint64_t>& start = table.rowStart;
    std::fill(start.begin(), start.end(), 0);
    for (const PairCounts::Slot& slot : pairs.slots()) {
        if (slot.pair != PairCounts::kEmpty) ++start[rowOf(slot.pair) + std::size_t{1}];
    }
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    table.overlaps.resize(pairs.size());
    std::vector<std::uint64_t> next(start.begin(), start.end() - 1);
    for (const PairCounts::Slot& slot : pairs.slots()) {
        if (slot.pair == PairCounts::kEmpty) continue;
        table.overlaps[next[rowOf(slot.pair)]++] = Overlap{slot.count, otherOf(slot.pair)};
    }
}

}  // namespace

void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount) {
    PairCounts pairs;
    missingReads = joinMaps(firstMap, secondMap,
                            [&pairs](std::uint32_t a, std::uint32_t b) { pairs.addOne(a, b); });
    const auto firstOf = [](std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); };
    const auto secondOf = [](std::uint64_t pair) { return static_cast<std::uint32_t>(pair); };
    firstTable.otherClusterCount = secondClusterCount;
    secondTable.otherClusterCount = firstClusterCount;
    fillRows(firstTable, pairs, firstOf, secondOf);
    fillRows(secondTable, pairs, secondOf, firstOf);
}

std::uint64_t sumOfBestOverlaps(const SharedReadTable& table) {
    std::uint64_t sum = 0;
    for (std::size_t r = 0; r + 1 < table.rowStart.size(); ++r) {
        std::uint64_t best = 0;
        for (auto i = table.rowStart[r]; i < table.rowStart[r + 1]; ++i) {
            best = std::max(best, table.overlaps[i].sharedReads);
        }
        sum += best;
    }
    return sum;
}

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
    char text[160];
    const int length = std::snprintf(text, sizeof text, "Sensitivity %g\nPrecision %g\nF-measure %g\n",
                                     static_cast<double>(sensitivity),
                                     static_cast<double>(precision),
                                     static_cast<double>(fMeasure));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace clusterscore
