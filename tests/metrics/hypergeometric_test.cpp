#include "metrics/hypergeometric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace clusterscore::metrics {
namespace {

// C(m, k) for m <= 56, exact in double (C(56, 28) < 2^53).
double choose(std::uint64_t m, std::uint64_t k) {
    double c = 1;
    for (std::uint64_t i = 1; i <= k; ++i)
        c = c * static_cast<double>(m - k + i) / static_cast<double>(i);
    return std::round(c);
}

TEST(Hypergeometric, StirlingRemainderMatchesFortyDigitValues) {
    // log(m!) - (m log m - m + log(2 pi m) / 2) evaluated with 40 digits, on both sides of each
    // change of formula (table, five, four, three and two terms of the series), to the first
    // omitted term of the series, at most 1.1e-16 (at m = 16): an absolute error of log P.
    struct Case {
        std::uint64_t m;
        double expected;
    };
    const Case cases[] = {{1, 0.081061466795327258220},     {15, 0.0055547335519628013710},
                          {16, 0.0052076559196096404407},   {17, 0.0049013959484347378607},
                          {35, 0.0023808876082341119857},   {36, 0.0023147552905146838668},
                          {80, 0.0010416612415616190685},   {81, 0.0010288013577107775094},
                          {500, 0.00016666664444446984119}, {501, 0.00016633397657993270518},
                          {10000, 8.3333333305555555635e-6}};
    for (const Case& c : cases)
        EXPECT_NEAR(stirlingRemainder(c.m), c.expected, 1.2e-16 + 2e-16 * c.expected) << c.m;
    // Against log-factorials from lgamma, which are good to about 1e-16 of log(m!): the table
    // and the series are continuous and carry no gross error anywhere.
    for (std::uint64_t m = 1; m <= 200; ++m) {
        const double x = static_cast<double>(m);
        const double expected =
            std::lgamma(x + 1) - (x * std::log(x) - x + 0.5 * std::log(2 * M_PI * x));
        EXPECT_NEAR(stirlingRemainder(m), expected, 4e-16 * std::lgamma(x + 1) + 1e-16) << m;
    }
}

TEST(Hypergeometric, DevianceMatchesItsFormulaAndItsSeries) {
    struct Case {
        double x, mean, expected;
    };
    const Case cases[] = {
        {0, 2.5, 2.5},                              // 0 log 0 = 0
        {1, 1, 0},                                  // at the mean
        {3, 1, 3 * std::log(3.0) - 2},              // far: the formula
        {10, 0.5, 10 * std::log(20.0) - 9.5},       //
        {1.05, 1, 1.05 * std::log1p(0.05) - 0.05},  // near: the series
        {1e6 + 1, 1e6, 4.9999983333341666e-07},     // about d^2 / (2 mean)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(deviance(c.x, c.mean), c.expected, 1e-15 * std::fmax(1, c.expected))
            << c.x << " " << c.mean;
    // The exact difference overrides a rounded mean: mean 1e6 + 1/3 rounds, 2/3 does not.
    const double mean = 1e6 + 1.0 / 3;
    EXPECT_NEAR(deviance(1e6 + 1, mean, 2.0 / 3), 2.2222209876550617e-07, 1e-21);
}

TEST(Hypergeometric, ProbabilitiesMatchExactBinomialsOverTheWholeSupport) {
    const std::uint64_t shapes[][3] = {{10, 3, 4},   {10, 7, 8},  {20, 1, 19}, {30, 15, 15},
                                       {56, 28, 28}, {56, 5, 50}, {40, 39, 2}, {2, 1, 1}};
    for (const auto& [n, a, b] : shapes) {
        const std::uint64_t lo = a + b > n ? a + b - n : 0, hi = std::min(a, b);
        double total = 0;
        for (std::uint64_t k = lo; k <= hi; ++k) {
            const double exact = choose(a, k) * choose(n - a, b - k) / choose(n, b);
            const double p = std::exp(logHypergeometric(k, a, b, n));
            EXPECT_NEAR(p, exact, 1e-14 * exact) << n << " " << a << " " << b << " " << k;
            total += p;
        }
        EXPECT_NEAR(total, 1.0, 1e-14);
    }
}

TEST(Hypergeometric, ProbabilitiesStayAccurateAtScale) {
    // The successive ratio (a-k)(b-k) / ((k+1)(n-a-b+k+1)) is exact in double here, so Loader's
    // values at neighbouring k must keep it to a few ulps even at n = 4e9.
    const std::uint64_t shapes[][3] = {{10000000, 400000, 300000},
                                       {4000000000, 200000000, 3000},
                                       {4294967296, 2147483648, 2147483648}};
    for (const auto& [n, a, b] : shapes) {
        const std::uint64_t mode = (a + 1) * (b + 1) / (n + 2);
        for (std::uint64_t k = mode - 2; k < mode + 2; ++k) {
            const double ratio = static_cast<double>((a - k) * (b - k)) /
                                 static_cast<double>((k + 1) * (n - a - b + k + 1));
            const double logRatio =
                logHypergeometric(k + 1, a, b, n) - logHypergeometric(k, a, b, n);
            EXPECT_NEAR(logRatio, std::log(ratio), 2e-14) << n << " " << a << " " << b << " " << k;
        }
    }
}

TEST(Hypergeometric, AWholeSideIsOnePoint) {
    EXPECT_EQ(logHypergeometric(3, 3, 9, 9), 0.0);
    EXPECT_EQ(logHypergeometric(4, 9, 4, 9), 0.0);
}

}  // namespace
}  // namespace clusterscore::metrics
