#include "comparison.hpp"

#include <algorithm>
#include <cstdio>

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

// Turns per-row counts (held one place to the right) into row starts, and sizes the rows.
void layOutRows(SharedReadTable& table) {
    for (std::size_t r = 1; r < table.rowStart.size(); ++r) {
        table.rowStart[r] += table.rowStart[r - 1];
    }
    table.otherCluster = LargeArray<std::uint32_t>(table.rowStart.back());
}

}  // namespace

void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount) {
    firstTable.otherClusterCount = secondClusterCount;
    secondTable.otherClusterCount = firstClusterCount;
    std::vector<std::uint64_t>& firstStart = firstTable.rowStart;
    std::vector<std::uint64_t>& secondStart = secondTable.rowStart;
    std::fill(firstStart.begin(), firstStart.end(), 0);
    std::fill(secondStart.begin(), secondStart.end(), 0);

    // First walk: the length of every row. Second walk: fill the rows.
    missingReads = joinMaps(firstMap, secondMap, [&](std::uint32_t a, std::uint32_t b) {
        ++firstStart[a + std::size_t{1}];
        ++secondStart[b + std::size_t{1}];
    });
    layOutRows(firstTable);
    layOutRows(secondTable);

    std::vector<std::uint64_t> firstNext(firstStart.begin(), firstStart.end() - 1);
    std::vector<std::uint64_t> secondNext(secondStart.begin(), secondStart.end() - 1);
    joinMaps(firstMap, secondMap, [&](std::uint32_t a, std::uint32_t b) {
        firstTable.otherCluster[firstNext[a]++] = b;
        secondTable.otherCluster[secondNext[b]++] = a;
    });
}

std::uint64_t sumOfBestOverlaps(const SharedReadTable& table) {
    std::vector<std::uint64_t> counts;  // per cluster of the other file, zero between rows
    std::uint64_t sum = 0;
    const std::uint32_t* const members = table.otherCluster.data();
    for (std::size_t r = 0; r + 1 < table.rowStart.size(); ++r) {
        const std::uint32_t* const begin = members + table.rowStart[r];
        const std::uint32_t* const end = members + table.rowStart[r + 1];
        const auto length = static_cast<std::size_t>(end - begin);
        // Most clusters are small: settle rows of up to two reads without the counters.
        if (length <= 2) {
            sum += (length == 2 && begin[0] != begin[1]) ? 1 : length;
            continue;
        }
        if (counts.empty()) counts.assign(table.otherClusterCount, 0);
        std::uint64_t best = 0;
        for (const std::uint32_t* m = begin; m != end; ++m) best = std::max(best, ++counts[*m]);
        for (const std::uint32_t* m = begin; m != end; ++m) counts[*m] = 0;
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
