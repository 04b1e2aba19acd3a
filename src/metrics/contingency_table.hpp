// The contingency table of two clusterings of the same items, the input of every metric.
//
// Rows are the reference's clusters (labels_true), columns the run's (labels_pred). The table
// holds each side's cluster sizes (the row and column sums), the non-zero cells and n, the
// number of items; counts are 64-bit. A cluster of size 0 is no cluster: every metric ignores
// it, so a caller may keep its own numbering with clusters that no common item reached.
// Contract, checked by `checkTable`: row sums, column sums and cell counts agree, every cell
// count is positive and in range, n is both sides' total and at most `kMaxItems`, the number
// of 32-bit read identifiers (so that every pair count fits 63 bits and every product of two
// of them 126). Not checked, as it would cost a sort: no (row, column) is listed twice.
// The arrays are large vectors (util/large_buffer.hpp), on huge pages from a few megabytes on:
// a table of millions of clusters is built and read at random.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "util/large_buffer.hpp"

namespace clusterscore::metrics {

inline constexpr std::uint64_t kMaxItems = std::uint64_t{1} << 32;

struct ContingencyCell {
    std::uint32_t reference = 0;  // row, an index into referenceSizes
    std::uint32_t run = 0;        // column, an index into runSizes
    std::uint64_t count = 0;      // items in both clusters, > 0
};

struct ContingencyTable {
    LargeVector<std::uint64_t> referenceSizes;
    LargeVector<std::uint64_t> runSizes;
    LargeVector<ContingencyCell> cells;  // in any order
    std::uint64_t items = 0;
};

// Throws std::invalid_argument naming the first inconsistency.
void checkTable(const ContingencyTable& table);

// checkTable in pieces, for threads that check cells side by side: its checks of n and of the
// sizes' sums, which throw as it does, and whether one cell could be in the table (its row and
// column exist, its count is positive and at most both sums). Cells that all fit, and that add
// up to every row's and column's size, make a table that checkTable accepts.
void checkSizes(const ContingencyTable& table);
inline bool cellFits(const ContingencyTable& table, const ContingencyCell& cell) {
    return cell.reference < table.referenceSizes.size() && cell.run < table.runSizes.size() &&
           cell.count > 0 && cell.count <= table.referenceSizes[cell.reference] &&
           cell.count <= table.runSizes[cell.run];
}

// The table of two label arrays of one length (item i has labels reference[i] and run[i]; a
// label is any value). Rows and columns are numbered in order of first appearance. Written
// for tests and small drivers: it sorts all n label pairs.
ContingencyTable tableFromLabels(std::span<const std::uint32_t> reference,
                                 std::span<const std::uint32_t> run);

// The number of clusters of positive size.
std::uint64_t clusterCount(std::span<const std::uint64_t> sizes);

}  // namespace clusterscore::metrics
