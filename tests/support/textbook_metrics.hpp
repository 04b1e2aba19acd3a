// A plain second implementation of the clustering metrics, for checking src/metrics against.
//
// It takes the two label arrays, counts the contingency table in std::maps, and writes every
// metric as its textbook formula: pair counts in doubles (exact below 2^53), ARI as
// (index - expected) / (max - expected), entropies and mutual information as sums over
// clusters and cells, and the expected mutual information over every pair of clusters (not of
// sizes) and every n_ij from max(1, a + b - n) to min(a, b), with nothing skipped:
// O(pairs x n). Its hypergeometric probabilities come from log-factorials that are sums of
// logarithms, accumulated in double-double so that their error stays near 1e-16 times sqrt(n)
// rather than growing with n log n; it is meant for n up to some thousands. The degenerate
// cases follow scikit-learn's code, and both sides all singletons give AMI 1. It shares no
// code with src/metrics.
#pragma once

#include <cstdint>
#include <vector>

namespace clusterscore::textbook {

struct Metrics {
    double ari = 0, homogeneity = 0, completeness = 0, vMeasure = 0, nmi = 0, ami = 0, fmi = 0;
    // The pieces of the AMI, for judging how much an error of the EMI moves it.
    double mi = 0, emi = 0, meanEntropy = 0;
};

Metrics metricsOf(const std::vector<std::uint32_t>& reference,
                  const std::vector<std::uint32_t>& run);

// The expected mutual information of clusterings with these cluster sizes (each side adding up
// to the same n), summed over every pair of clusters and every overlap.
double expectedMutualInformation(const std::vector<std::uint64_t>& referenceSizes,
                                 const std::vector<std::uint64_t>& runSizes);

}  // namespace clusterscore::textbook
