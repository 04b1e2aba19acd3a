#include "metrics/expected_mutual_information.hpp"

#include <algorithm>
#include <cmath>

#include "metrics/compensated_sum.hpp"
#include "metrics/hypergeometric.hpp"

namespace clusterscore::metrics {
namespace {

__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

// What each side's trimmed tail may leave out, relative to the size pair's sum.
constexpr double kTailShare = 0.5e-16;

// The bound. Write T(k) = P(k) f(k), f(k) = deviance(k, mu) >= 0, and S = sum of T(k).
// - P is log-concave: r(k) = P(k+1)/P(k) = (a-k)(b-k) / ((k+1)(n-a-b+k+1)) has a numerator
//   falling and a denominator rising in k, so r does not increase, and P is unimodal with its
//   mode at floor((a+1)(b+1)/(n+2)).
// - f is convex with its minimum 0 at mu, and log-concave on (mu, inf): (log f)'' <= 0 iff
//   f f'' <= f'^2; with u = x/mu > 1 and L = log u > 0 that reads L + e^-L - 1 <= L^2, true as
//   e^-L <= 1 - L + L^2/2.
// Right of the mode, once k-1 > mu: T(j+1)/T(j) = r(j) f(j+1)/f(j) does not increase for j >= k-1,
// so with t = T(k)/T(k-1) < 1 every later term is at most T(k) t^i, and the rest is at most
// T(k) t / (1 - t) = T(k)^2 / (T(k-1) - T(k)).
// Left of the mode, at k: P(j-1)/P(j) <= q = P(k)/P(k+1) < 1 for every j <= k, so the mass below
// k is at most P(k) q / (1 - q); on [lo, k-1] the convex f peaks at an end, below
// max(f(lo), f(k)) (f(k-1) <= f(k) when k-1 >= mu, and f falls up to mu).
// Each side stops when its bound is below kTailShare times the partial sum, which only grows
// (all terms are >= 0): the skipped part is below 1e-16 S. A probability that underflows to 0
// stops a side in both modes: every later term is 0 in double as well.
double sizePairSum(std::uint64_t a, std::uint64_t b, std::uint64_t n, Tails tails) {
    const std::uint64_t lo = a + b > n ? a + b - n : 0;
    const std::uint64_t hi = std::min(a, b);
    const Wide product = Wide{a} * b;
    const double mu = static_cast<double>(product) / static_cast<double>(n);
    const auto mode = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(Wide{a + 1} * (b + 1) / (n + 2)), lo, hi);
    // k - mu = (k n - a b) / n, from the exact integer at the mode and exact offsets from it.
    const double modeDistance = static_cast<double>(static_cast<SignedWide>(Wide{mode} * n) -
                                                    static_cast<SignedWide>(product)) /
                                static_cast<double>(n);
    const auto weight = [&](std::uint64_t k) {
        const double x = static_cast<double>(k);
        return deviance(x, mu, modeDistance + (x - static_cast<double>(mode)));
    };
    const double rest = static_cast<double>(n) - static_cast<double>(a) - static_cast<double>(b);
    const double ad = static_cast<double>(a), bd = static_cast<double>(b);
    const bool trim = tails == Tails::trimmed;

    const double modeProbability = std::exp(logHypergeometric(mode, a, b, n));
    CompensatedSum sum;
    const double modeTerm = modeProbability * weight(mode);
    sum.add(modeTerm);

    double probability = modeProbability, previous = modeTerm;
    for (std::uint64_t k = mode; k < hi;) {
        const double x = static_cast<double>(k);
        probability *= (ad - x) * (bd - x) / ((x + 1) * (rest + x + 1));
        ++k;
        if (probability == 0.0) break;
        const double term = probability * weight(k);
        sum.add(term);
        if (trim && static_cast<double>(k - 1) > mu && term < previous &&
            term * term <= kTailShare * sum.value() * (previous - term))
            break;
        previous = term;
    }

    const double lowWeight = weight(lo);
    probability = modeProbability;
    for (std::uint64_t k = mode; k > lo;) {
        const double x = static_cast<double>(k);
        const double below = probability * (x * (rest + x)) / ((ad - x + 1) * (bd - x + 1));
        --k;
        if (below == 0.0) break;
        const double kWeight = weight(k);
        sum.add(below * kWeight);
        const double ratio = below / probability;
        if (trim && ratio < 1.0 &&
            below * ratio * std::fmax(lowWeight, kWeight) <=
                kTailShare * sum.value() * (1.0 - ratio))
            break;
        probability = below;
    }
    return sum.value();
}

}  // namespace

std::vector<SizeCount> sizeHistogram(std::span<const std::uint64_t> sizes) {
    std::vector<std::uint64_t> sorted;
    for (const std::uint64_t size : sizes)
        if (size > 0) sorted.push_back(size);
    std::ranges::sort(sorted);
    std::vector<SizeCount> histogram;
    for (const std::uint64_t size : sorted) {
        if (histogram.empty() || histogram.back().size != size) histogram.push_back({size, 0});
        ++histogram.back().clusters;
    }
    return histogram;
}

double expectedMutualInformation(std::span<const SizeCount> reference,
                                 std::span<const SizeCount> run, std::uint64_t items, Tails tails) {
    const auto clusters = [](std::span<const SizeCount> side) {
        std::uint64_t count = 0;
        for (const SizeCount& entry : side)
            count += entry.clusters;
        return count;
    };
    // One cluster carries no information: P is a single point with weight log 1 = 0.
    if (clusters(reference) < 2 || clusters(run) < 2) return 0.0;
    CompensatedSum total;
    for (const SizeCount& a : reference)
        for (const SizeCount& b : run)
            total.add(static_cast<double>(a.clusters) * static_cast<double>(b.clusters) *
                      sizePairSum(a.size, b.size, items, tails));
    return total.value() / static_cast<double>(items);
}

}  // namespace clusterscore::metrics
