// The hypergeometric distribution, accurately in log space, and the deviance it is weighed by.
//
// X counts the items of a cluster of size a among b items drawn at random from n (a, b <= n):
// P(X = k) = C(a, k) C(n - a, b - k) / C(n, b) for max(0, a + b - n) <= k <= min(a, b).
// `logHypergeometric` follows Loader's saddle-point method ("Fast and accurate computation of
// binomial probabilities", 2000), the one R's dhyper uses: the probability is a ratio of three
// binomial terms, each written as Stirling-series remainders and deviances that are computed
// without cancellation, so the log is accurate to a few units of 1e-16 in absolute terms, where
// sums of log-factorials of size n log n would lose about log10(n log n) digits.
// `deviance(x, mean)` is x log(x / mean) + mean - x (0 log 0 = 0): non-negative, 0 at x = mean,
// convex, and computed by its series near the mean.
#pragma once

#include <cmath>
#include <cstdint>

namespace clusterscore::metrics {

// log(m!) - (m log m - m + log(2 pi m) / 2), the remainder of Stirling's formula, for m >= 1.
double stirlingRemainder(std::uint64_t m);

// The same for m > 500, where two terms of the series suffice (see the .cpp), inline for the
// loops that need one per size pair.
inline double largeStirlingRemainder(double m) {
    const double r = 1.0 / m, rr = r * r;
    return (1.0 / 12 - 1.0 / 360 * rr) * r;
}

// x log(x / mean) + mean - x for x >= 0 and mean > 0, the second form with difference = x - mean
// known more accurately than x - mean rounds it (mean is often a rounded quotient): near the
// mean the deviance is about difference^2 / (2 mean). Inline, as the walks call it per term.
inline double deviance(double x, double mean, double difference) {
    if (x == 0.0) return mean;
    if (std::fabs(difference) < 0.1 * (x + mean)) {
        // x log(x/mean) + mean - x = d v + 2x (v^3/3 + v^5/5 + ...), v = d / (x + mean), |v| < 0.1:
        // every term is positive relative to the first, so nothing cancels, and 15 terms reach
        // 1e-30 of the first.
        static constexpr double kOdd[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                          1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21,
                                          1.0 / 23, 1.0 / 25, 1.0 / 27, 1.0 / 29, 1.0 / 31};
        double v = difference / (x + mean);
        double sum = difference * v;
        double term = 2.0 * x * v;
        v *= v;
        for (const double odd : kOdd) {
            term *= v;
            const double next = sum + term * odd;
            if (next == sum) break;
            sum = next;
        }
        return sum;
    }
    // Away from the mean, log1p of the exact relative difference: x log(x/mean) is then at most
    // about 11 times the deviance (at |v| = 0.1), so the subtraction costs a few bits at most.
    return x * std::log1p(difference / mean) - difference;
}

inline double deviance(double x, double mean) {
    return deviance(x, mean, x - mean);
}

// log of the binomial probability C(m, x) p^x q^(m - x) for x <= m, 0 < p < 1, q = 1 - p given
// separately (it is often known more accurately than 1 - p rounds it).
double logBinomial(std::uint64_t x, std::uint64_t m, double p, double q);

// log P(X = k); k must be in the support and n at least 1.
double logHypergeometric(std::uint64_t k, std::uint64_t a, std::uint64_t b, std::uint64_t n);

}  // namespace clusterscore::metrics
