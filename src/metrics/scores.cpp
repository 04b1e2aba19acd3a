#include "metrics/scores.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "metrics/expected_mutual_information.hpp"
#include "metrics/information.hpp"
#include "metrics/pair_counts.hpp"

namespace clusterscore::metrics {
namespace {

double adjustedMutualInformation(const ContingencyTable& table, double mi, double meanEntropy,
                                 unsigned threads) {
    const std::uint64_t rows = clusterCount(table.referenceSizes);
    const std::uint64_t columns = clusterCount(table.runSizes);
    if (rows == columns && rows <= 1) return 1.0;
    if (rows == 1 || columns == 1) return 0.0;
    const bool rowSingletons = rows == table.items, columnSingletons = columns == table.items;
    if (rowSingletons && columnSingletons) return 1.0;
    if (rowSingletons || columnSingletons) return 0.0;
    const double emi = expectedMutualInformation(sizeHistogram(table.referenceSizes),
                                                 sizeHistogram(table.runSizes), table.items,
                                                 Tails::trimmed, threads);
    constexpr double eps = std::numeric_limits<double>::epsilon();
    double denominator = meanEntropy - emi;
    denominator = denominator < 0 ? std::min(denominator, -eps) : std::max(denominator, eps);
    return (mi - emi) / denominator;
}

}  // namespace

Scores score(const ContingencyTable& table, unsigned threads) {
    checkTable(table);
    Scores scores;
    const PairCounts pairs = countPairs(table);
    scores.ari = adjustedRandIndex(pairs);
    scores.fmi = fowlkesMallows(pairs);

    const std::uint64_t rows = clusterCount(table.referenceSizes);
    const std::uint64_t columns = clusterCount(table.runSizes);
    const double referenceEntropy = entropy(table.referenceSizes, table.items);
    const double runEntropy = entropy(table.runSizes, table.items);
    const double mi = mutualInformation(table);
    const double meanEntropy = (referenceEntropy + runEntropy) / 2;

    if (table.items == 0) {
        scores.homogeneity = scores.completeness = scores.vMeasure = 1.0;
    } else {
        scores.homogeneity = rows > 1 ? mi / referenceEntropy : 1.0;
        scores.completeness = columns > 1 ? mi / runEntropy : 1.0;
        const double sum = scores.homogeneity + scores.completeness;
        scores.vMeasure = sum == 0.0 ? 0.0 : 2.0 * scores.homogeneity * scores.completeness / sum;
    }
    if (rows == columns && rows <= 1)
        scores.nmi = 1.0;
    else
        scores.nmi = mi == 0.0 ? 0.0 : mi / meanEntropy;
    scores.ami = adjustedMutualInformation(table, mi, meanEntropy, threads);
    return scores;
}

}  // namespace clusterscore::metrics
