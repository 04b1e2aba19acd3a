// Entropies and mutual information of clusterings, in nats, as scikit-learn defines them.
//
// `entropy` is H = -sum (s/n) log(s/n) over the clusters of positive size s (n their total):
// 0 for one cluster or none. `mutualInformation` is sum over the non-zero cells c of row a and
// column b of (c/n) log(n c / (a b)), clipped at 0 as scikit-learn clips it; 0 when a side has
// fewer than two clusters. Every logarithm is of an exact rational: n c and a b are exact
// 128-bit products, a cell with n c = a b contributes exactly 0 (scikit-learn zeroes such
// terms, which its rounding leaves near 0, by a threshold), and a ratio near 1 goes through
// log1p of the exact difference. Sums are compensated, so identical clusterings give a mutual
// information equal to both entropies to the last bit (when n times the largest cluster is
// below 2^53, where the products convert to double exactly).
#pragma once

#include <cstdint>
#include <span>

#include "metrics/compensated_sum.hpp"
#include "metrics/contingency_table.hpp"

namespace clusterscore::metrics {

double entropy(std::span<const std::uint64_t> sizes, std::uint64_t items);

double mutualInformation(const ContingencyTable& table);

// The mutual information in pieces, for threads to share: a cell's term, n times its share
// of the sum, and the mutual information from the compensated sum of every cell's term in
// table order (a side of fewer than two clusters aside), which is mutualInformation's value
// to the bit.
double mutualInformationTerm(const ContingencyTable& table, const ContingencyCell& cell);
double mutualInformationOf(const ContingencyTable& table, const CompensatedSum& terms);

}  // namespace clusterscore::metrics
