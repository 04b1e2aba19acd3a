// Pair counting: the adjusted Rand index and the Fowlkes-Mallows index, in exact integers.
//
// Of the n (n - 1) / 2 unordered pairs of items, `together` are in one cluster on both sides,
// `reference` in one reference cluster, `run` in one run cluster: sums of s (s - 1) / 2, each
// below 2^63 since n is at most 2^32. scikit-learn counts ordered pairs, twice these, in
// Python's exact integers and rounds twice; here the numerator and denominator of
//   ARI = 2 (together all - reference run) / (reference (all - run) + run (all - reference))
// are exact 128-bit integers (each product below 2^126), each rounded to double once, and the
// quotient rounded: scikit-learn's computation, bit for bit, by the power-of-two scaling that
// relates the two. ARI is 1 when no pair is together on one side only (n = 0 or 1 included);
// FMI = sqrt(together / run) sqrt(together / reference), 0 when no pair is together.
#pragma once

#include <cstdint>
#include <span>

#include "metrics/contingency_table.hpp"

namespace clusterscore::metrics {

struct PairCounts {
    std::uint64_t together = 0;
    std::uint64_t reference = 0;
    std::uint64_t run = 0;
    std::uint64_t all = 0;
};

PairCounts countPairs(const ContingencyTable& table);

// countPairs in pieces, for threads to share: the pairs of `size` items, and the pairs within
// clusters of these sizes (of the cells' counts, for `together`), which add up over any split
// of the sizes.
std::uint64_t pairsOf(std::uint64_t size);
std::uint64_t pairsWithin(std::span<const std::uint64_t> sizes);
std::uint64_t pairsWithin(std::span<const ContingencyCell> cells);

double adjustedRandIndex(const PairCounts& pairs);

double fowlkesMallows(const PairCounts& pairs);

}  // namespace clusterscore::metrics
