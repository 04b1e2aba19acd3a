/*
 * Compares the expected mutual information of two sets of cluster sizes with values found in other
 * ways: results worked by hand, a textbook sum, an entropy it must equal, and the function's own
 * untrimmed sum. The sizes are turned into histograms first, so clusters of equal size are handled
 * together. Random sizes come from generators with fixed seeds, so a failing round can be
 * repeated.
 */
#include "metrics/expected_mutual_information.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/textbook_metrics.hpp"

namespace clusterscore::metrics {
namespace {

using Sizes = std::vector<std::uint64_t>;

// Random sizes adding up to n: cuts at random points.
Sizes randomSizes(std::mt19937_64& rng, std::uint64_t n, std::uint64_t clusters) {
    // With the ends 0 and n in place, clusters - 1 further cuts give at most that many pieces.
    // Equal cuts would give a piece of size 0, which is dropped: n = 10 with cuts 4 and 4 yields
    // sizes 4 and 6, not three.
    std::vector<std::uint64_t> cuts = {0, n};
    for (std::uint64_t i = 1; i < clusters; ++i)
        cuts.push_back(rng() % (n + 1));
    std::sort(cuts.begin(), cuts.end());
    Sizes sizes;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        if (cuts[i] > cuts[i - 1]) sizes.push_back(cuts[i] - cuts[i - 1]);
    return sizes;
}

double emi(const Sizes& reference, const Sizes& run, std::uint64_t n, Tails tails) {
    return expectedMutualInformation(sizeHistogram(reference), sizeHistogram(run), n, tails);
}

TEST(ExpectedMutualInformation, SizeHistogramSortsAndCountsPositiveSizes) {
    const Sizes sizes = {5, 0, 1, 5, 3, 1, 5};
    const auto histogram = sizeHistogram(sizes);
    ASSERT_EQ(histogram.size(), 3u);
    EXPECT_EQ(histogram[0].size, 1u);
    EXPECT_EQ(histogram[0].clusters, 2u);
    EXPECT_EQ(histogram[1].size, 3u);
    EXPECT_EQ(histogram[1].clusters, 1u);
    EXPECT_EQ(histogram[2].size, 5u);
    EXPECT_EQ(histogram[2].clusters, 3u);
}

TEST(ExpectedMutualInformation, WorkedValues) {
    const double log2 = std::log(2.0);
    struct Case {
        Sizes reference, run;
        double expected;
    };
    // In the first case the random halves coincide or swap with probability 1/3, which gives log
    // 2; otherwise all four cells are 1 and give 0, hence log 2 / 3.
    const Case cases[] = {
        {{2, 2}, {2, 2}, log2 / 3},                                  // the independent halves
        {{2, 2}, {2, 1, 1}, 2 * log2 / 3},                           //
        {{4}, {1, 1, 1, 1}, 0},                                      // one cluster: no information
        {{1, 1, 1}, {2, 1}, std::log(3.0) - 2 * std::log(2.0) / 3},  // singletons: H(run)
    };
    for (const Case& c : cases) {
        std::uint64_t n = 0;
        for (const auto size : c.reference)
            n += size;
        for (const Tails tails : {Tails::trimmed, Tails::full})
            EXPECT_NEAR(emi(c.reference, c.run, n, tails), c.expected, 4e-16);
    }
}

TEST(ExpectedMutualInformation, RandomSizesMatchTheTextbookSum) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 200; ++round) {
        const std::uint64_t n = 2 + rng() % (round < 150 ? 200 : 3000);
        const Sizes reference = randomSizes(rng, n, 1 + rng() % 40);
        // Even rounds may ask for up to n run clusters, hence many tiny ones; odd rounds for at
        // most 40.
        const Sizes run = randomSizes(rng, n, 1 + rng() % (round % 2 ? 40 : n));
        const double expected = textbook::expectedMutualInformation(reference, run);
        const double actual = emi(reference, run, n, Tails::trimmed);
        // The floor of 1e-3 keeps the tolerance at 1e-15 or more when the expected value is 0 or
        // close to it, as with a single cluster.
        EXPECT_NEAR(actual, expected, 1e-12 * std::fmax(expected, 1e-3)) << "round " << round;
    }
}

TEST(ExpectedMutualInformation, TrimmedTailsAgreeWithTheFullSum) {
    // Large-ish tables whose big clusters have wide distributions with long tails: the
    // trimmed sum may differ from the full one only by rounding.
    std::mt19937_64 rng(5);
    for (int round = 0; round < 12; ++round) {
        const std::uint64_t n = 20000 + rng() % 300000;
        const Sizes reference = randomSizes(rng, n, 2 + rng() % 60);
        const Sizes run = randomSizes(rng, n, 2 + rng() % 60);
        const double full = emi(reference, run, n, Tails::full);
        const double trimmed = emi(reference, run, n, Tails::trimmed);
        EXPECT_NEAR(trimmed, full, 4e-16 * full) << "round " << round << ", n " << n;
    }
}

TEST(ExpectedMutualInformation, ThreadsGiveTheSameBits) {
    std::mt19937_64 rng(13);
    const std::uint64_t n = 200000;
    const Sizes reference = randomSizes(rng, n, 400), run = randomSizes(rng, n, 300);
    const auto a = sizeHistogram(reference), b = sizeHistogram(run);
    const double one = expectedMutualInformation(a, b, n);
    // Floating-point sums depend on the order of addition, so exact equality needs a result whose
    // rounding does not vary with the thread count.
    for (const unsigned threads : {2u, 3u, 8u})
        EXPECT_EQ(expectedMutualInformation(a, b, n, Tails::trimmed, threads), one) << threads;
}

TEST(ExpectedMutualInformation, EqualsTheOtherEntropyWhenOneSideIsAllSingletons) {
    std::mt19937_64 rng(9);
    const std::uint64_t n = 5000;
    // With one item per cluster each cell is 0 or 1, and every possible table has the same mutual
    // information, H(run). The expectation is therefore that entropy, whichever side the
    // singletons are on.
    const Sizes singletons(n, 1);
    const Sizes run = randomSizes(rng, n, 300);
    double entropy = 0;
    for (const auto size : run)
        entropy -= size / 5000.0 * std::log(size / 5000.0);
    EXPECT_NEAR(emi(singletons, run, n, Tails::trimmed), entropy, 1e-14 * entropy);
    EXPECT_NEAR(emi(run, singletons, n, Tails::trimmed), entropy, 1e-14 * entropy);
}

}  // namespace
}  // namespace clusterscore::metrics
