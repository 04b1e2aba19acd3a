#include "comparison.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "util/radix_sort.hpp"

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
        while (span != spansEnd && span->size == 0)
            ++span;
        if (span == spansEnd) return;
        at = span->data;
        end = at + span->size;
    }
};

// Walks the two maps side by side (both are sorted by the same key) and calls `shared(a, b)` for
// every read in both, with its cluster in each file; returns the count of first-file reads that
// the second file lacks.
template <typename OnShared>
std::uint64_t joinMaps(const ReadClusterMap& first, const ReadClusterMap& second, OnShared shared) {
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

constexpr std::uint32_t kNoPartner = UINT32_MAX;  // no cluster index reaches it

// Fills `transposed` with the overlaps of `table`, row by row of the other file.
void transpose(const SharedReadTable& table, SharedReadTable& transposed) {
    std::vector<std::uint64_t>& start = transposed.rowStart;
    std::fill(start.begin(), start.end(), 0);
    for (const Overlap& overlap : table.overlaps)
        ++start[overlap.otherCluster + std::size_t{1}];
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    transposed.overlaps.resize(table.overlaps.size());
    // Each row start serves as the row's write cursor, which leaves it at the next row's start;
    // one shift afterwards puts every start back.
    for (std::size_t row = 0; row + 1 < table.rowStart.size(); ++row) {
        for (auto i = table.rowStart[row]; i < table.rowStart[row + 1]; ++i) {
            const Overlap& overlap = table.overlaps[i];
            transposed.overlaps[start[overlap.otherCluster]++] =
                Overlap{static_cast<std::uint32_t>(row), overlap.moreSharedReads};
        }
    }
    for (std::size_t r = start.size() - 1; r > 0; --r)
        start[r] = start[r - 1];
    start[0] = 0;
}

}  // namespace

void representantReads(const ReadClusterMap& firstMap, SharedReadTable& firstTable,
                       const ReadClusterMap& secondMap, SharedReadTable& secondTable,
                       std::uint64_t& missingReads, std::uint32_t firstClusterCount,
                       std::uint32_t secondClusterCount) {
    firstTable.otherClusterCount = secondClusterCount;
    secondTable.otherClusterCount = firstClusterCount;

    // Most reads of a cluster usually land in one cluster of the other file: each cluster's
    // first partner is counted in a flat array, and every other shared read is kept as the
    // pair (a, b), numbered a * secondClusterCount + b, to be counted by sorting.
    struct Partner {
        std::uint32_t cluster = kNoPartner;
        std::uint32_t moreSharedReads = 0;  // as in Overlap
    };
    std::vector<Partner> partners(firstClusterCount);
    // Reserved for the most there could be; only the part written takes memory.
    std::vector<std::uint64_t> others;
    others.reserve(std::min(firstMap.size, secondMap.size));
    missingReads = joinMaps(firstMap, secondMap, [&](std::uint32_t a, std::uint32_t b) {
        Partner& partner = partners[a];
        if (partner.cluster == kNoPartner) {
            partner.cluster = b;
        } else if (partner.cluster == b) {
            ++partner.moreSharedReads;
        } else {
            others.push_back(std::uint64_t{a} * secondClusterCount + b);
        }
    });
    {
        LargeArray<std::uint64_t> scratch(others.size());
        const int pairBits = std::bit_width(std::uint64_t{firstClusterCount} * secondClusterCount);
        radixSortBits(others.data(), scratch.data(), others.size(), 0, pairBits);
    }

    // Row a: its partner, then one overlap per run of equal pairs among the others.
    std::vector<Overlap>& overlaps = firstTable.overlaps;
    overlaps.clear();
    overlaps.reserve(std::size_t{firstClusterCount} + others.size());
    firstTable.rowStart.assign(std::size_t{firstClusterCount} + 1, 0);
    std::size_t i = 0;
    for (std::uint32_t a = 0; a < firstClusterCount; ++a) {
        const Partner& partner = partners[a];
        if (partner.cluster != kNoPartner) {
            overlaps.push_back(Overlap{partner.cluster, partner.moreSharedReads});
        }
        const std::uint64_t rowEnd = (std::uint64_t{a} + 1) * secondClusterCount;
        while (i < others.size() && others[i] < rowEnd) {
            std::size_t run = i + 1;
            while (run < others.size() && others[run] == others[i])
                ++run;
            const auto b = static_cast<std::uint32_t>(others[i] - rowEnd + secondClusterCount);
            overlaps.push_back(overlapOf(b, run - i));
            i = run;
        }
        firstTable.rowStart[a + std::size_t{1}] = overlaps.size();
    }
    partners = {};
    others = {};
    transpose(firstTable, secondTable);
}

std::uint64_t sumOfBestOverlaps(const SharedReadTable& table) {
    std::uint64_t sum = 0;
    for (std::size_t r = 0; r + 1 < table.rowStart.size(); ++r) {
        std::uint64_t best = 0;
        for (auto i = table.rowStart[r]; i < table.rowStart[r + 1]; ++i) {
            best = std::max(best, sharedReadsOf(table.overlaps[i]));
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
    const int length =
        std::snprintf(text, sizeof text, "Sensitivity %g\nPrecision %g\nF-measure %g\n",
                      static_cast<double>(sensitivity), static_cast<double>(precision),
                      static_cast<double>(fMeasure));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace clusterscore
