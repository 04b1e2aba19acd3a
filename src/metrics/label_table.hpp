// The contingency table of two arrays of integer labels, item i labelled reference[i] and
// run[i], as scikit-learn's metrics take them: in time linear in n, on several threads, for
// tens of millions of items.
//
// `codeLabels` numbers a side's labels: where they span a range of at most about 2n values
// (codes from a factorisation, cluster numbers, the common case) a label's code is its offset
// from the least label, written by `threads` threads side by side, and a code that no item has
// is a cluster of size 0, which every metric ignores (metrics/contingency_table.hpp); otherwise
// a hash table numbers the distinct labels in order of first appearance, on one thread.
// `labelTable` builds the table from the two sides' codes: the items are put in order of their
// reference cluster by a counting sort, each thread counting and then placing its own slice of
// the items, and each row's cells are counted in one array of the run's clusters, rows shared
// among the threads; the cells come out by row. Memory: 4 bytes an item for each side's codes
// and 4 more for the ordering, beside the table, and 4 bytes a reference cluster for each
// thread; the large arrays are written first by the threads that use them, so that their pages
// are found side by side. The sides must have one length, at most kMaxItems (std::invalid_argument otherwise).
// The table is the same for any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "metrics/contingency_table.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore::metrics {

struct LabelCodes {
    LargeArray<std::uint32_t> codes;  // by item
    std::uint32_t count = 0;           // codes in use are below this
};

// For every integer type that numpy arrays hold.
template <typename Label>
LabelCodes codeLabels(std::span<const Label> labels, unsigned threads = 1);

ContingencyTable labelTable(const LabelCodes& reference, const LabelCodes& run,
                            unsigned threads = 1);

}  // namespace clusterscore::metrics
