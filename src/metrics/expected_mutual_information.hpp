// The expected mutual information of two clusterings under random relabelling, as scikit-learn's
// adjusted_mutual_info_score uses it (Vinh, Epps and Bailey 2010):
//   EMI = sum over reference clusters of size a and run clusters of size b of
//         sum over k from max(1, a + b - n) to min(a, b) of (k/n) log(n k / (a b)) P(k),
// P the hypergeometric probability of k common items. Clusters of one size behave alike, so the
// outer sums run over the distinct sizes of each side, weighted by how many clusters have them:
// a few thousand per side where there are thousands of clusters, not millions of cluster pairs.
//
// Each size pair's inner sum is computed as (1/n) E[deviance(k, mu)], mu = a b / n: the same
// value, since E[k] = mu, but with non-negative terms that vanish at the mean, so nothing
// cancels. It walks outward from the mode of P (computed accurately, see hypergeometric.hpp;
// from 0 when mu < 16, where a walk left would end anyway) by the ratio of successive
// probabilities, and stops on each side only when what is left is provably below 1e-16 of the
// size pair's sum (see the .cpp for the bound): the result differs from the full sum by less
// than 1e-16 relative, below its own rounding. Where mu < 1, the commonest pairs, the walk from 0
// sums the equal E[k log k] - mu log mu instead, whose terms are all positive there. The walks
// from 0 of one reference size take eight run sizes side by side in the same operations, which
// the compiler turns into vector instructions; each pair's value is what it would be alone.
// `Tails::full` sums the whole support, for checking that claim. Against 50-digit sums the
// result is within 3e-16 relative on random tables of up to 60,000 items. 0 when a side has
// fewer than two clusters.
// `threads` > 1 shares the reference sizes among that many threads; each size's sum is
// computed alone and the sums are added in order, so the result is the same bits for any
// number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace clusterscore::metrics {

struct SizeCount {
    std::uint64_t size = 0;      // > 0
    std::uint64_t clusters = 0;  // how many clusters have this size, > 0
    friend bool operator==(const SizeCount&, const SizeCount&) = default;
};

// The distinct positive sizes in ascending order, with their multiplicities.
std::vector<SizeCount> sizeHistogram(std::span<const std::uint64_t> sizes);

enum class Tails { trimmed, full };

// The sizes must add up to `items` on each side, and `items` be at most 2^32.
double expectedMutualInformation(std::span<const SizeCount> reference,
                                 std::span<const SizeCount> run, std::uint64_t items,
                                 Tails tails = Tails::trimmed, unsigned threads = 1);

// The expected mutual information of two sides' cluster sizes, computed before their table is
// complete (trimmed tails), with what it was computed from.
struct Expectation {
    std::vector<SizeCount> reference, run;  // sizeHistogram of each side
    std::uint64_t items = 0;
    double value = 0;
};

// From each side's cluster sizes, the run's given as `runSizes` and `singletons` more clusters
// of one item.
Expectation expectationOf(std::span<const std::uint64_t> referenceSizes,
                          std::span<const std::uint64_t> runSizes, std::uint64_t singletons,
                          std::uint64_t items, unsigned threads = 1);

}  // namespace clusterscore::metrics
