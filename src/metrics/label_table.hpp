// The contingency table of two arrays of integer labels, item i labelled reference[i] and
// run[i], as scikit-learn's metrics take them: in time linear in n, for tens of millions of
// items.
//
// `codeLabels` numbers a side's distinct labels 0, 1, ... in order of first appearance: through
// a direct array where the labels span a range of at most about 2n values (codes from a
// factorisation, cluster numbers), through a hash table otherwise. `labelTable` builds the table
// from the two sides' codes: the items are put in order of their reference cluster by a counting
// sort, and each row's cells are counted in one array of the run's clusters, so the cells come
// out by row, then in order of first appearance within the row. Memory: 4 bytes an item for each
// side's codes and 4 more for the ordering, beside the table. The sides must have one length,
// at most kMaxItems; a caller checks that first (std::invalid_argument otherwise).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "metrics/contingency_table.hpp"

namespace clusterscore::metrics {

struct LabelCodes {
    std::vector<std::uint32_t> codes;  // by item
    std::uint32_t count = 0;           // distinct labels
};

// For every integer type that numpy arrays hold.
template <typename Label>
LabelCodes codeLabels(std::span<const Label> labels);

ContingencyTable labelTable(const LabelCodes& reference, const LabelCodes& run);

}  // namespace clusterscore::metrics
