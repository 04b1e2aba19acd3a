/*
 * Reduces a table's cell counts and cluster sizes to four pair totals, and those totals to the two
 * indices. countPairs fills the totals first; adjustedRandIndex and fowlkesMallows read nothing
 * else. Counting stays in integers, and floating point enters only in the indices.
 */
#include "metrics/pair_counts.hpp"

#include <cmath>

namespace clusterscore::metrics {
namespace {

__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

}  // namespace

// s (s - 1) / 2 for s <= 2^32: the product stays below 2^64.
std::uint64_t pairsOf(std::uint64_t size) {
    // Halving the even factor first keeps the division exact and the product no larger than the
    // result: size 5 gives 4 / 2 * 5 = 10.
    return size < 2 ? 0 : (size % 2 == 0 ? size / 2 * (size - 1) : (size - 1) / 2 * size);
}

std::uint64_t pairsWithin(std::span<const std::uint64_t> sizes) {
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes)
        total += pairsOf(size);
    return total;
}

std::uint64_t pairsWithin(std::span<const ContingencyCell> cells) {
    std::uint64_t total = 0;
    for (const ContingencyCell& cell : cells)
        total += pairsOf(cell.count);
    return total;
}

PairCounts countPairs(const ContingencyTable& table) {
    PairCounts pairs;
    pairs.together = pairsWithin(table.cells);
    pairs.reference = pairsWithin(table.referenceSizes);
    pairs.run = pairsWithin(table.runSizes);
    pairs.all = pairsOf(table.items);
    return pairs;
}

double adjustedRandIndex(const PairCounts& pairs) {
    // This also catches a zero denominator, as when each side is one cluster and the three totals
    // equal `all`.
    if (pairs.together == pairs.reference && pairs.together == pairs.run) return 1.0;
    // The difference is signed because it can fall below 0: together 0, reference 1, run 1, all 3
    // give 2 * -1 / 4 = -0.5.
    const SignedWide numerator = static_cast<SignedWide>(Wide{pairs.together} * pairs.all) -
                                 static_cast<SignedWide>(Wide{pairs.reference} * pairs.run);
    const Wide denominator = Wide{pairs.reference} * (pairs.all - pairs.run) +
                             Wide{pairs.run} * (pairs.all - pairs.reference);
    return 2.0 * static_cast<double>(numerator) / static_cast<double>(denominator);
}

double fowlkesMallows(const PairCounts& pairs) {
    if (pairs.together == 0) return 0.0;
    const double together = static_cast<double>(pairs.together);
    return std::sqrt(together / static_cast<double>(pairs.run)) *
           std::sqrt(together / static_cast<double>(pairs.reference));
}

}  // namespace clusterscore::metrics
