/*
 * Builds the contingency table of two labelings and checks tables for consistency, throwing
 * std::invalid_argument on failure. tableFromLabels renumbers each side's labels densely, counts
 * the sizes and packs every item's row and column into one key, so that sorting brings the items
 * of a cell together. checkTable goes the other way: it adds the cells up again and compares the
 * sums with the stored sizes, after checkSizes has tied those to n.
 */
#include "metrics/contingency_table.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace clusterscore::metrics {
namespace {

std::uint64_t sumOf(std::span<const std::uint64_t> sizes, const char* side) {
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) {
        // total never exceeds kMaxItems, so the subtraction cannot wrap, while total + size could
        // for a huge size.
        if (size > kMaxItems - total)
            throw std::invalid_argument(std::string("contingency table: the ") + side +
                                        " sizes add up to more than 2^32 items");
        total += size;
    }
    return total;
}

// Renumbers labels densely in order of first appearance.
std::vector<std::uint32_t> denseLabels(std::span<const std::uint32_t> labels, std::size_t& count) {
    std::unordered_map<std::uint32_t, std::uint32_t> numbers;
    std::vector<std::uint32_t> dense(labels.size());
    // try_emplace keeps the number of a label already seen and gives a new one the map's size
    // before insertion: labels 7, 3, 7 become 0, 1, 0.
    for (std::size_t i = 0; i < labels.size(); ++i)
        dense[i] = numbers.try_emplace(labels[i], static_cast<std::uint32_t>(numbers.size()))
                       .first->second;
    count = numbers.size();
    return dense;
}

}  // namespace

void checkSizes(const ContingencyTable& table) {
    if (table.items > kMaxItems)
        throw std::invalid_argument("contingency table: more than 2^32 items");
    if (sumOf(table.referenceSizes, "reference") != table.items ||
        sumOf(table.runSizes, "run") != table.items)
        throw std::invalid_argument("contingency table: a side's sizes do not add up to n");
}

void checkTable(const ContingencyTable& table) {
    checkSizes(table);
    std::vector<std::uint64_t> rows(table.referenceSizes.size()), columns(table.runSizes.size());
    for (const ContingencyCell& cell : table.cells) {
        // Must precede the indexing below. cellFits repeats this range test, so after it only a
        // bad count can fail there.
        if (cell.reference >= rows.size() || cell.run >= columns.size())
            throw std::invalid_argument("contingency table: a cell outside the table");
        if (!cellFits(table, cell))
            throw std::invalid_argument("contingency table: a cell count of 0 or above its sums");
        rows[cell.reference] += cell.count;  // no overflow: each stays below its row's size
        columns[cell.run] += cell.count;
    }
    if (!std::ranges::equal(rows, table.referenceSizes) ||
        !std::ranges::equal(columns, table.runSizes))
        throw std::invalid_argument("contingency table: the cells do not add up to the sizes");
}

ContingencyTable tableFromLabels(std::span<const std::uint32_t> reference,
                                 std::span<const std::uint32_t> run) {
    if (reference.size() != run.size())
        throw std::invalid_argument("tableFromLabels: label arrays of different lengths");
    if (reference.size() > kMaxItems)
        throw std::invalid_argument("tableFromLabels: more than 2^32 items");
    ContingencyTable table;
    std::size_t rows = 0, columns = 0;
    const auto denseReference = denseLabels(reference, rows);
    const auto denseRun = denseLabels(run, columns);
    table.referenceSizes.assign(rows, 0);
    table.runSizes.assign(columns, 0);
    table.items = reference.size();
    std::vector<std::uint64_t> keys(reference.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ++table.referenceSizes[denseReference[i]];
        ++table.runSizes[denseRun[i]];
        // Row in the high half, column in the low: row 2, column 5 gives 0x200000005. Sorted keys
        // thus run by row, then by column.
        keys[i] = std::uint64_t{denseReference[i]} << 32 | denseRun[i];
    }
    std::ranges::sort(keys);
    // Each pass takes one run of equal keys, whose length is the cell's count, so no cell is empty
    // or listed twice.
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t end = i;
        while (end < keys.size() && keys[end] == keys[i])
            ++end;
        table.cells.push_back({static_cast<std::uint32_t>(keys[i] >> 32),
                               static_cast<std::uint32_t>(keys[i]), end - i});
        i = end;
    }
    return table;
}

std::uint64_t clusterCount(std::span<const std::uint64_t> sizes) {
    return static_cast<std::uint64_t>(std::ranges::count_if(sizes, [](auto s) { return s > 0; }));
}

}  // namespace clusterscore::metrics
