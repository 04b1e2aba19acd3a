/*
 * Turns each side's integer labels into 32-bit codes, then crosses two coded sides into a table of
 * cells and cluster sizes. codeLabels finds the range of the labels slice by slice and picks one
 * of two ways to number them. labelTable counts, places and tallies in passes whose order matters:
 * each reads arrays that the pass before has completed. Within a pass, tasks write to separate
 * elements, so they need no locks.
 */
#include "metrics/label_table.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "util/label_numbers.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::metrics {
namespace {

// A label as an unsigned offset from the side's least label, so that signed and unsigned types
// share one path and a range never overflows.
template <typename Label>
std::uint64_t offsetOf(Label label, Label least) {
    using Unsigned = std::make_unsigned_t<Label>;
    return static_cast<std::uint64_t>(static_cast<Unsigned>(label) - static_cast<Unsigned>(least));
}

// Slices of the items that threads take, a few per thread so that a slow thread holds no one up.
struct Slices {
    std::size_t items, count;
    // At most one slice per 65536 items, plus one: 1000000 items on 8 threads make min(32, 16) =
    // 16 slices. The count is at least 1, so the divisions below are defined.
    Slices(std::size_t items, unsigned threads)
        : items(items),
          count(threads <= 1 ? 1 : std::min<std::size_t>(4 * threads, (items >> 16) + 1)) {}
    std::size_t begin(std::size_t slice) const { return items * slice / count; }
    std::size_t end(std::size_t slice) const { return items * (slice + 1) / count; }
};

// Labels 7, 9, 7 get the codes 0, 2, 0 and a count of 3; code 1 stays without items.
template <typename Label>
LabelCodes codesByOffset(std::span<const Label> labels, Label least, std::uint64_t span,
                         unsigned threads) {
    LabelCodes out;
    out.codes = LargeArray<std::uint32_t>(labels.size());
    out.count = static_cast<std::uint32_t>(span + 1);
    const Slices slices(labels.size(), threads);
    forEachTask(slices.count, threads, [&](std::size_t slice) {
        for (std::size_t i = slices.begin(slice); i < slices.end(slice); ++i)
            out.codes[i] = static_cast<std::uint32_t>(offsetOf(labels[i], least));
    });
    return out;
}

// Labels spread too widely for an array, numbered in order of first appearance by their
// offsets (whose bits are kept whole as a signed value).
template <typename Label>
LabelCodes codesByHash(std::span<const Label> labels, Label least) {
    LabelCodes out;
    out.codes = LargeArray<std::uint32_t>(labels.size());
    LabelNumbers numbers;
    for (std::size_t i = 0; i < labels.size(); ++i)
        out.codes[i] = numbers.of(static_cast<std::int64_t>(offsetOf(labels[i], least)));
    out.count = static_cast<std::uint32_t>(numbers.labels().size());
    return out;
}

}  // namespace

template <typename Label>
LabelCodes codeLabels(std::span<const Label> labels, unsigned threads) {
    if (labels.size() > kMaxItems) throw std::invalid_argument("more labels than 2^32");
    if (labels.empty()) return {};
    const Slices slices(labels.size(), threads);
    std::vector<std::pair<Label, Label>> bounds(slices.count);
    forEachTask(slices.count, threads, [&](std::size_t slice) {
        // No slice is empty, as a non-empty side never has more slices than items, so both
        // iterators can be dereferenced.
        const auto [least, most] = std::minmax_element(labels.begin() + slices.begin(slice),
                                                       labels.begin() + slices.end(slice));
        bounds[slice] = {*least, *most};
    });
    Label least = bounds[0].first, most = bounds[0].second;
    for (const auto& [low, high] : bounds) {
        least = std::min(least, low);
        most = std::max(most, high);
    }
    // For 1000 int32 labels the limit below is 65536: least 5 and most 65540 span 65535 and go by
    // offset, while a most of 65541 goes to the hash table.
    const std::uint64_t span = offsetOf(most, least);
    // Offsets spanning up to twice the items, or 2^16, cost less than hashing: clusters of
    // size 0 are cheap.
    if (span < std::max<std::uint64_t>(2 * labels.size(), std::uint64_t{1} << 16))
        return codesByOffset(labels, least, span, threads);
    return codesByHash(labels, least);
}

// The template is only declared in the header, so other sources can link only against the types
// listed here.
template LabelCodes codeLabels(std::span<const std::int8_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::uint8_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::int16_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::uint16_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::int32_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::uint32_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::int64_t>, unsigned);
template LabelCodes codeLabels(std::span<const std::uint64_t>, unsigned);

// Codes must be below their side's count, as they index arrays unchecked. Reference codes 0, 1, 0,
// 1 with run codes 0, 0, 1, 0 give row 0 a count of 1 in columns 0 and 1, and row 1 a count of 2
// in column 0.
ContingencyTable labelTable(const LabelCodes& reference, const LabelCodes& run, unsigned threads) {
    if (reference.codes.size() != run.codes.size())
        throw std::invalid_argument("the two sides label different numbers of items");
    const std::size_t items = reference.codes.size();
    const std::uint32_t rows = reference.count, columns = run.count;
    ContingencyTable table;
    table.items = items;
    table.referenceSizes.assign(rows, 0);
    table.runSizes.assign(columns, 0);
    // Each slice's count of each reference cluster, then where its items of that cluster go.
    const Slices slices(items, threads);
    std::vector<std::vector<std::uint32_t>> rowCounts(slices.count);
    forEachTask(slices.count, threads, [&](std::size_t slice) {
        std::vector<std::uint32_t>& counts = rowCounts[slice];
        counts.assign(rows, 0);
        for (std::size_t i = slices.begin(slice); i < slices.end(slice); ++i)
            ++counts[reference.codes[i]];
    });
    std::vector<std::uint64_t> rowStart(std::size_t{rows} + 1, 0);
    // A running sum turns counts into places: slices holding 3 and 2 items of a row get places 0
    // and 3, and the next row starts 5 further on. Taking the slices in order keeps a row's items
    // in item order for any number of slices.
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint64_t at = rowStart[r];
        for (std::vector<std::uint32_t>& counts : rowCounts) {
            const std::uint32_t count = counts[r];
            counts[r] = static_cast<std::uint32_t>(at - rowStart[r]);  // the slice's first place
            at += count;
        }
        table.referenceSizes[r] = at - rowStart[r];
        rowStart[r + 1] = at;
    }
    // The run's codes in order of their reference cluster.
    LargeArray<std::uint32_t> byRow(items);
    forEachTask(slices.count, threads, [&](std::size_t slice) {
        std::vector<std::uint32_t>& next = rowCounts[slice];
        // Must use the same slices as the count, since next[r] starts at places reserved for this
        // slice's items alone.
        for (std::size_t i = slices.begin(slice); i < slices.end(slice); ++i) {
            const std::uint32_t r = reference.codes[i];
            byRow[rowStart[r] + next[r]++] = run.codes[i];
        }
    });
    rowCounts = {};
    // Rows in blocks of about equal items, each block's cells counted on its own.
    const Slices blocks(items, threads);
    std::vector<std::uint32_t> blockStart(blocks.count + 1, rows);
    // A block takes the rows that start within its share, so no row is split: rows of 90000 and
    // 10000 items with block starts 0 and 50000 go one to each block.
    for (std::size_t b = 0, r = 0; b < blocks.count; ++b) {
        while (r < rows && rowStart[r] < blocks.begin(b))
            ++r;
        blockStart[b] = static_cast<std::uint32_t>(r);
    }
    blockStart[0] = 0;
    std::vector<std::vector<ContingencyCell>> cells(blocks.count);
    forEachTask(blocks.count, threads, [&](std::size_t b) {
        std::vector<std::uint32_t> counts(columns, 0);
        std::vector<std::uint32_t> touched;
        std::vector<ContingencyCell>& out = cells[b];
        for (std::uint32_t r = blockStart[b]; r < blockStart[b + 1]; ++r) {
            for (std::uint64_t at = rowStart[r]; at < rowStart[r + 1]; ++at) {
                // Listing a column at its first item lets the reset below visit just this row's
                // cells, not every column. Without that reset the next row would inherit the
                // counts and miss the columns.
                if (counts[byRow[at]]++ == 0) touched.push_back(byRow[at]);
            }
            for (const std::uint32_t c : touched) {
                out.push_back(ContingencyCell{r, c, counts[c]});
                counts[c] = 0;
            }
            touched.clear();
        }
    });
    std::size_t total = 0;
    for (const auto& block : cells)
        total += block.size();
    table.cells.reserve(total);
    // Joining the blocks in order keeps the cells sorted by row, and each block is freed once
    // copied.
    for (auto& block : cells) {
        table.cells.insert(table.cells.end(), block.begin(), block.end());
        block = {};
    }
    for (const ContingencyCell& cell : table.cells)
        table.runSizes[cell.run] += cell.count;
    return table;
}

}  // namespace clusterscore::metrics
