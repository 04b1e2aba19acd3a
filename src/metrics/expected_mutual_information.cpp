#include "metrics/expected_mutual_information.hpp"

#include <algorithm>
#include <cmath>

#include "metrics/compensated_sum.hpp"
#include "metrics/hypergeometric.hpp"
#include "metrics/parallel.hpp"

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
// Each side stops when its bound (tested at every kCheckEvery-th k) is below kTailShare times
// the partial sum, which only grows
// (all terms are >= 0): the skipped part is below 1e-16 S. A probability that underflows to 0
// stops a side in both modes: every later term is 0 in double as well.

// The walks test their bound at every fourth k only: it holds at any k, and testing costs more
// than the few terms it may add.
constexpr std::uint64_t kCheckEvery = 4;

// Below this mean a walk starts at 0 (see sumFromNone).
constexpr double kStartAtNone = 16;

// What the pairs of one run size share: p = b/n of the items drawn, and the pieces of
// log P(0) that depend on b alone.
struct RunSide {
    std::uint64_t b = 0;
    double p = 0, q = 0;
    double logQ = 0;            // log(1 - b/n)
    double logDrawn = 0;        // log of Bin(b; n, p), the denominator of Loader's ratio
    double remainderShift = 0;  // Stirling remainder of n - b less that of n
};

RunSide runSide(std::uint64_t b, std::uint64_t n) {
    RunSide side;
    side.b = b;
    side.p = static_cast<double>(b) / static_cast<double>(n);
    side.q = static_cast<double>(n - b) / static_cast<double>(n);
    side.logQ = std::log1p(-side.p);
    side.logDrawn = logBinomial(b, n, side.p, side.q);
    side.remainderShift = stirlingRemainder(n - b) - stirlingRemainder(n);
    return side;
}

// log P(0) when a + b < n, by Loader's ratio Bin(0; a, p) Bin(b; n-a, p) / Bin(b; n, p) with the
// exact means (n-a) p = b - mu and (n-a) q = n-a-b + mu. The two binomials of b items share
// log b and a Stirling remainder, and their remaining logs combine into one of a number near 1:
//   log P(0) = a log q + S(n-a) - S(n-a-b) - S(n) + S(n-b) - D(b, b - mu) - D(n-a-b, n-a-b + mu)
//              - log1p(-t) / 2,   t = a b / ((n-a)(n-b)),
// S the Stirling remainder and D the deviance (those of Bin(b; n, p) at its own mean are 0).
double logProbabilityOfNone(std::uint64_t a, const RunSide& side, std::uint64_t n, double mu,
                            double restRemainder) {
    const std::uint64_t apart = n - a - side.b;
    const double b = static_cast<double>(side.b), z = static_cast<double>(apart);
    const double t = static_cast<double>(a * side.b) /  // below 2^64, see sizePairSum
                     (static_cast<double>(n - a) * static_cast<double>(n - side.b));
    // log1p(-t) by its series while t^4/4 stays below 3e-17, which is most pairs.
    const double logShare = t < 1e-4 ? -t * (1 + t * (0.5 + t / 3)) : std::log1p(-t);
    return static_cast<double>(a) * side.logQ + restRemainder - stirlingRemainder(apart) +
           side.remainderShift - deviance(b, b - mu, mu) - deviance(z, z + mu, -mu) -
           0.5 * logShare;
}

// log k for the k that walks reach most (up to the smaller side's largest size, at most 2^20),
// computed once per call: the weights away from the mean are then k (log k - log mu) - (k - mu),
// which costs no logarithm. Where |v| >= 0.1 (see
// deviance) k |log(k/mu)| is at most 11 times the weight, so the weight keeps about 1e-14
// relative accuracy; near the mean the series keeps 1e-16.
struct Logs {
    std::vector<double> values;
    explicit Logs(std::uint64_t largest) : values(std::min<std::uint64_t>(largest, 1 << 20) + 1) {
        for (std::size_t k = 1; k < values.size(); ++k)
            values[k] = std::log(static_cast<double>(k));
    }
    double operator()(std::uint64_t k) const {
        return k < values.size() ? values[k] : std::log(static_cast<double>(k));
    }
};

double weightAt(double x, std::uint64_t k, double mu, double logMu, double difference,
                const Logs& logs) {
    if (k == 0) return mu;
    if (std::fabs(difference) < 0.1 * (x + mu)) return deviance(x, mu, difference);
    return x * (logs(k) - logMu) - difference;
}

// The size pair's sum when a + b < n and mu is small: P(0) as above, and one walk right from 0
// through the mode. A walk left from the mode would reach 0 anyway while 9 standard deviations
// exceed mu; log P(0), about -mu, keeps an absolute error near 1e-16 mu, so mu stays below 16.
double sumFromNone(std::uint64_t a, const RunSide& side, std::uint64_t n, double mu,
                   double restRemainder, Tails tails, const Logs& logs) {
    const std::uint64_t hi = std::min(a, side.b);
    const double logMu = std::log(mu);
    const double ad = static_cast<double>(a), bd = static_cast<double>(side.b);
    const double apart = static_cast<double>(n - a - side.b);
    double probability = std::exp(logProbabilityOfNone(a, side, n, mu, restRemainder));
    double previous = probability * mu;  // the weight at 0 is mu
    double sum = previous;               // terms fall from the first: a plain sum loses little
    for (std::uint64_t k = 1; k <= hi; ++k) {
        const double x = static_cast<double>(k);
        probability *= (ad - x + 1) * (bd - x + 1) / (x * (apart + x));
        if (probability == 0.0) break;
        const double term = probability * weightAt(x, k, mu, logMu, x - mu, logs);
        sum += term;
        if (tails == Tails::trimmed && k % kCheckEvery == 0 && x - 1 > mu && term < previous &&
            term * term <= kTailShare * sum * (previous - term))
            break;
        previous = term;
    }
    return sum;
}

double sizePairSum(std::uint64_t a, const RunSide& side, std::uint64_t n, double restRemainder,
                   Tails tails, const Logs& logs) {
    const std::uint64_t b = side.b;
    const std::uint64_t lo = a + b > n ? a + b - n : 0;
    const std::uint64_t hi = std::min(a, b);
    // Both sides have two clusters or more, so a, b < n <= 2^32 and a b fits 64 bits.
    const std::uint64_t product = a * b;
    const double mu = static_cast<double>(product) / static_cast<double>(n);
    if (mu < kStartAtNone && a + b < n)
        return sumFromNone(a, side, n, mu, restRemainder, tails, logs);
    const auto mode = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(Wide{a + 1} * (b + 1) / (n + 2)), lo, hi);
    // k - mu = (k n - a b) / n, from the exact integer at the mode and exact offsets from it.
    const double modeDistance = static_cast<double>(static_cast<SignedWide>(Wide{mode} * n) -
                                                    static_cast<SignedWide>(product)) /
                                static_cast<double>(n);
    const double logMu = std::log(mu);
    const auto weight = [&](std::uint64_t k) {
        const double x = static_cast<double>(k);
        return weightAt(x, k, mu, logMu, modeDistance + (x - static_cast<double>(mode)), logs);
    };
    const double rest = static_cast<double>(n) - static_cast<double>(a) - static_cast<double>(b);
    const double ad = static_cast<double>(a), bd = static_cast<double>(b);
    const bool trim = tails == Tails::trimmed;

    // logHypergeometric(mode, a, b, n), with its denominator from `side`.
    const double modeProbability =
        std::exp(logBinomial(mode, a, side.p, side.q) +
                 logBinomial(b - mode, n - a, side.p, side.q) - side.logDrawn);
    const double modeTerm = modeProbability * weight(mode);
    // Each side's terms fall away from the mode, so plain sums lose little; the mode term and
    // the two sides are added last.
    double right = 0, left = 0;

    double probability = modeProbability, previous = modeTerm;
    for (std::uint64_t k = mode; k < hi;) {
        const double x = static_cast<double>(k);
        probability *= (ad - x) * (bd - x) / ((x + 1) * (rest + x + 1));
        ++k;
        if (probability == 0.0) break;
        const double term = probability * weight(k);
        right += term;
        if (trim && k % kCheckEvery == 0 && static_cast<double>(k - 1) > mu && term < previous &&
            term * term <= kTailShare * (modeTerm + right) * (previous - term))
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
        left += below * kWeight;
        const double ratio = below / probability;
        if (trim && k % kCheckEvery == 0 && ratio < 1.0 &&
            below * ratio * std::fmax(lowWeight, kWeight) <=
                kTailShare * (modeTerm + right + left) * (1.0 - ratio))
            break;
        probability = below;
    }
    return modeTerm + (right + left);
}

}  // namespace

std::vector<SizeCount> sizeHistogram(std::span<const std::uint64_t> sizes) {
    // Small sizes are counted, the few large ones sorted.
    constexpr std::uint64_t kCounted = 1024;
    std::vector<std::uint64_t> counts(kCounted), sorted;
    for (const std::uint64_t size : sizes) {
        if (size < kCounted)
            ++counts[size];
        else
            sorted.push_back(size);
    }
    std::ranges::sort(sorted);
    std::vector<SizeCount> histogram;
    for (std::uint64_t size = 1; size < kCounted; ++size)
        if (counts[size] > 0) histogram.push_back({size, counts[size]});
    for (const std::uint64_t size : sorted) {
        if (histogram.empty() || histogram.back().size != size) histogram.push_back({size, 0});
        ++histogram.back().clusters;
    }
    return histogram;
}

double expectedMutualInformation(std::span<const SizeCount> reference,
                                 std::span<const SizeCount> run, std::uint64_t items, Tails tails,
                                 unsigned threads) {
    const auto clusters = [](std::span<const SizeCount> side) {
        std::uint64_t count = 0;
        for (const SizeCount& entry : side)
            count += entry.clusters;
        return count;
    };
    // One cluster carries no information: P is a single point with weight log 1 = 0.
    if (clusters(reference) < 2 || clusters(run) < 2) return 0.0;
    const Logs logs(std::min(reference.back().size, run.back().size));
    std::vector<RunSide> sides;
    for (const SizeCount& b : run)
        sides.push_back(runSide(b.size, items));
    // One sum per reference size, added in order: the result is the same however the rows are
    // shared among threads.
    std::vector<double> rows(reference.size());
    const auto sumRows = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t a = reference[i].size;
            const double restRemainder = a < items ? stirlingRemainder(items - a) : 0.0;
            CompensatedSum row;
            for (std::size_t j = 0; j < run.size(); ++j)
                row.add(static_cast<double>(run[j].clusters) *
                        sizePairSum(a, sides[j], items, restRemainder, tails, logs));
            rows[i] = static_cast<double>(reference[i].clusters) * row.value();
        }
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(reference.size())));
    if (threads == 1) {
        sumRows(0, reference.size());
    } else {
        // Rows differ widely in cost (a big cluster's distributions are wide), so threads take
        // them one at a time, the largest sizes, the costliest, first: no long row is left to
        // the end while the other threads wait.
        const std::size_t last = reference.size() - 1;
        forEachTask(reference.size(), threads,
                    [&](std::size_t task) { sumRows(last - task, last - task + 1); });
    }
    CompensatedSum total;
    for (const double row : rows)
        total.add(row);
    return total.value() / static_cast<double>(items);
}

}  // namespace clusterscore::metrics
