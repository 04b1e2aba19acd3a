#include "metrics/expected_mutual_information.hpp"

#include <algorithm>
#include <cmath>

#include "metrics/compensated_sum.hpp"
#include "metrics/hypergeometric.hpp"
#include "util/thread_pool.hpp"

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
// The same holds with f(k) = k log k for k >= 2 (see sumsFromNone): log-concave, as
// (log f)'' = -1/k^2 - (1 + log k) / (k log k)^2 < 0, and increasing, so the right side's
// argument applies from k - 1 >= 2 on.

// The walks test their bound at every fourth k only: it holds at any k, and testing costs more
// than the few terms it may add.
constexpr std::uint64_t kCheckEvery = 4;

// Below this mean a walk starts at 0 (see sumsFromNone).
constexpr double kStartAtNone = 16;

// What the pairs of one run size share: p = b/n of the items drawn, and the pieces of
// log P(0) that depend on b alone.
struct RunSide {
    std::uint64_t b = 0;
    double p = 0, q = 0;
    double logQ = 0;             // log(1 - b/n)
    double logDrawn = 0;         // log of Bin(b; n, p), the denominator of Loader's ratio
    double remainderShift = 0;   // Stirling remainder of n - b less that of n
    double drawn = 0, rest = 0;  // b and n - b
};

RunSide runSide(std::uint64_t b, std::uint64_t n) {
    RunSide side;
    side.b = b;
    side.p = static_cast<double>(b) / static_cast<double>(n);
    side.q = static_cast<double>(n - b) / static_cast<double>(n);
    side.logQ = std::log1p(-side.p);
    side.logDrawn = logBinomial(b, n, side.p, side.q);
    side.remainderShift = stirlingRemainder(n - b) - stirlingRemainder(n);
    side.drawn = static_cast<double>(b);
    side.rest = static_cast<double>(n - b);
    return side;
}

// What the pairs of one reference size share: S(n-a), and the deviance of Bin(b; n-a, p) at the
// mean b - mu, which is b (-log(1 - a/n) - a/n) for every b.
struct ReferenceSide {
    std::uint64_t a = 0;
    double restRemainder = 0;  // Stirling remainder of n - a
    double drawnDeviance = 0;  // -log(1 - a/n) - a/n
};

ReferenceSide referenceSide(std::uint64_t a, std::uint64_t n) {
    const double u = static_cast<double>(a) / static_cast<double>(n);
    return {a, a < n ? stirlingRemainder(n - a) : 0.0, deviance(1.0, 1.0 - u, u)};
}

// log P(0) when a + b < n, by Loader's ratio Bin(0; a, p) Bin(b; n-a, p) / Bin(b; n, p) with the
// exact means (n-a) p = b - mu and (n-a) q = n-a-b + mu. The two binomials of b items share
// log b and a Stirling remainder, and their remaining logs combine into one of a number near 1:
//   log P(0) = a log q + S(n-a) - S(n-a-b) - S(n) + S(n-b) - D(b, b - mu) - D(n-a-b, n-a-b + mu)
//              - log1p(-t) / 2,   t = a b / ((n-a)(n-b)),
// S the Stirling remainder and D the deviance (those of Bin(b; n, p) at its own mean are 0).
// D(b, b - mu) = b D(1, 1 - a/n) comes from `reference`, and with z = n-a-b, z t = mu (1 - t):
//   D(z, z + mu) = mu + z log(1 - t) = mu (t/2 + t^2/6 + ... + t^j / (j (j+1)) + ...).
// The two series of log P(0) where t < 1e-4: D(z, z + mu) and log1p(-t).
inline double restDevianceSeries(double mu, double t) {
    return mu * t * (0.5 + t * (1.0 / 6 + t * (1.0 / 12 + t * (1.0 / 20))));
}
inline double logShareSeries(double t) {
    return -t * (1 + t * (0.5 + t / 3));
}

double logProbabilityOfNone(const ReferenceSide& reference, const RunSide& side, std::uint64_t n,
                            double mu) {
    const std::uint64_t a = reference.a, apart = n - a - side.b;
    const double b = static_cast<double>(side.b);
    const double t = static_cast<double>(a * side.b) /  // below 2^64, see sizePairSum
                     (static_cast<double>(n - a) * static_cast<double>(n - side.b));
    double restDeviance = 0, logShare = 0;
    if (t < 1e-4) {
        // The series, which is most pairs: what they leave out, mu t^5 / 30 and t^4 / 8, is
        // below 6e-21 and 1.3e-17 (mu < 16 here, see sumsFromNone).
        restDeviance = restDevianceSeries(mu, t);
        logShare = logShareSeries(t);
    } else {
        const double z = static_cast<double>(apart);
        restDeviance = deviance(z, z + mu, -mu);
        logShare = std::log1p(-t);
    }
    return static_cast<double>(a) * side.logQ + reference.restRemainder - stirlingRemainder(apart) +
           side.remainderShift - b * reference.drawnDeviance - restDeviance - 0.5 * logShare;
}

// How many size pairs of one reference size sumsFromNone walks side by side.
constexpr std::size_t kLanes = 8;

// logProbabilityOfNone for kLanes pairs of one reference size, in the same operations, arranged
// for vector instructions where every pair takes the series and n - a - b > 500.
void logProbabilitiesOfNone(const ReferenceSide& reference, const RunSide* const (&sides)[kLanes],
                            std::uint64_t n, const double (&mu)[kLanes],
                            const double (&apart)[kLanes], double (&logs)[kLanes]) {
    const std::uint64_t a = reference.a;
    const double rest = static_cast<double>(n - a);
    double t[kLanes];
    bool series = true;
    for (std::size_t l = 0; l < kLanes; ++l) {
        t[l] = static_cast<double>(a * sides[l]->b) / (rest * sides[l]->rest);
        series &= (t[l] < 1e-4) & (apart[l] > 500);
    }
    if (!series) {
        for (std::size_t l = 0; l < kLanes; ++l)
            logs[l] = logProbabilityOfNone(reference, *sides[l], n, mu[l]);
        return;
    }
    const double ad = static_cast<double>(a);
    for (std::size_t l = 0; l < kLanes; ++l) {
        logs[l] = ad * sides[l]->logQ + reference.restRemainder - largeStirlingRemainder(apart[l]) +
                  sides[l]->remainderShift - sides[l]->drawn * reference.drawnDeviance -
                  restDevianceSeries(mu[l], t[l]) - 0.5 * logShareSeries(t[l]);
    }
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

// deviance(x, mean, difference) where |v| < 0.1, v = difference / (x + mean), by the same series
// d v + 2x (v^3/3 + v^5/5 + ...) in a fixed number of terms, which costs no branch: the first
// one left out, 2x v^19/19, is below 1.1e-18 of d v = (x + mean) v^2.
inline double nearDeviance(double x, double mean, double difference) {
    const double v = difference / (x + mean), vv = v * v;
    double odd = 1.0 / 17;
    for (const double next : {1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3})
        odd = next + vv * odd;
    return difference * v + 2.0 * x * (v * vv) * odd;
}

inline double weightAt(double x, std::uint64_t k, double mu, double logMu, double difference,
                       const Logs& logs) {
    if (k == 0) return mu;
    if (std::fabs(difference) < 0.1 * (x + mu)) return nearDeviance(x, mu, difference);
    return x * (logs(k) - logMu) - difference;
}

// How a size pair is summed: from 0 in one of two forms (see sumsFromNone), or from its mode.
enum class Walk { belowOne, fromNone, fromMode };

// mu < m for an integer m exactly when a b < m n, as n <= 2^32 keeps the quotient from rounding
// up to m.
Walk walkOf(std::uint64_t a, std::uint64_t b, std::uint64_t n) {
    constexpr auto kFromMode = static_cast<std::uint64_t>(kStartAtNone);
    if (a + b >= n || a * b >= kFromMode * n) return Walk::fromMode;
    return a * b < n ? Walk::belowOne : Walk::fromNone;
}

// The sums of kLanes size pairs of one reference size, each with a + b < n and mu small: P(0) as
// above, and one walk right from 0 through the mode. A walk left from the mode would reach 0
// anyway while 9 standard deviations exceed mu; log P(0), about -mu, keeps an absolute error near
// 1e-16 mu, so mu stays below 16.
// Walk::belowOne, for mu < 1, sums E[k log(k/mu)] = sum over k >= 2 of P(k) k log k - mu log mu
// instead of the deviances (E[k] = mu): every term is then positive (-log mu > 0), k log k comes
// from the table of logs, k = 0 and 1 add nothing, and no k is near the mean, where a deviance
// needs its series. The bound above holds from k = 3 on (tested from 4).
// Walk::fromNone weighs k by deviance(k, mu).
// The pairs walk side by side, each lane in the very operations that it would take alone, so
// that the loops over the lanes can run as vector instructions. Lanes are tested every
// kCheckEvery-th k: one that is done then (by the bound, or as its probability is 0, past
// min(a, b) or by underflow) has its probability set to 0 and adds 0 from then on, and the
// walk ends when every lane is done.
template <Walk kWalk>
void sumsFromNone(const ReferenceSide& reference, const RunSide* const (&sides)[kLanes],
                  std::uint64_t n, Tails tails, const Logs& logs, double (&sums)[kLanes]) {
    constexpr bool kBelowOne = kWalk == Walk::belowOne;
    const std::uint64_t a = reference.a;
    const double ad = static_cast<double>(a);
    double mu[kLanes], logMu[kLanes], bd[kLanes], apart[kLanes], probability[kLanes],
        previous[kLanes];
    double nearFrom = 0, nearTo = 0;  // k in [nearFrom, nearTo] may be near a lane's mean
    for (std::size_t l = 0; l < kLanes; ++l) {
        const std::uint64_t b = sides[l]->b;
        mu[l] = static_cast<double>(a * b) / static_cast<double>(n);
        bd[l] = static_cast<double>(b);
        apart[l] = static_cast<double>(n - a - b);
    }
    logProbabilitiesOfNone(reference, sides, n, mu, apart, probability);
    for (std::size_t l = 0; l < kLanes; ++l) {
        logMu[l] = std::log(mu[l]);
        probability[l] = std::exp(probability[l]);
        // Terms fall from the first (and below one, from -mu log mu): a plain sum loses little.
        if (kBelowOne) {
            previous[l] = 0;  // the term at k = 1
            sums[l] = -mu[l] * logMu[l];
        } else {
            previous[l] = probability[l] * mu[l];  // the weight at 0 is mu
            sums[l] = previous[l];
        }
        // |k - mu| < 0.1 (k + mu) only for k in (mu / 1.23, 1.23 mu).
        nearFrom = l == 0 || 0.8 * mu[l] < nearFrom ? 0.8 * mu[l] : nearFrom;
        nearTo = 1.25 * mu[l] > nearTo ? 1.25 * mu[l] : nearTo;
    }
    const bool trim = tails == Tails::trimmed;
    for (std::uint64_t k = 1;; ++k) {
        const double x = static_cast<double>(k);
        const double logK = logs(k);
        double term[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) {
            probability[l] *= (ad - x + 1) * (bd[l] - x + 1) / (x * (apart[l] + x));
            term[l] = kBelowOne ? probability[l] * (x * logK)
                                : probability[l] * (x * (logK - logMu[l]) - (x - mu[l]));
        }
        if (!kBelowOne && x >= nearFrom && x <= nearTo) {
            for (std::size_t l = 0; l < kLanes; ++l) {
                const double near = probability[l] * nearDeviance(x, mu[l], x - mu[l]);
                term[l] = std::fabs(x - mu[l]) < 0.1 * (x + mu[l]) ? near : term[l];
            }
        }
        for (std::size_t l = 0; l < kLanes; ++l)
            sums[l] += term[l];
        // Past min(a, b) a lane's probability is 0: its factor a - k + 1 or b - k + 1 is.
        if (k % kCheckEvery == 0) {
            double done[kLanes];
            for (std::size_t l = 0; l < kLanes; ++l) {
                const bool stop =
                    (probability[l] == 0.0) |
                    (trim & (kBelowOne || x - 1 > mu[l]) & (term[l] < previous[l]) &
                     (term[l] * term[l] <= kTailShare * sums[l] * (previous[l] - term[l])));
                probability[l] = stop ? 0.0 : probability[l];
                done[l] = stop ? 1.0 : 0.0;
            }
            double finished = 0;
            for (const double lane : done)
                finished += lane;
            if (finished == kLanes) return;
        }
        for (std::size_t l = 0; l < kLanes; ++l)
            previous[l] = term[l];
    }
}

double sizePairSum(const ReferenceSide& reference, const RunSide& side, std::uint64_t n,
                   Tails tails, const Logs& logs) {
    const std::uint64_t a = reference.a;
    const std::uint64_t b = side.b;
    const std::uint64_t lo = a + b > n ? a + b - n : 0;
    const std::uint64_t hi = std::min(a, b);
    // Both sides have two clusters or more, so a, b < n <= 2^32 and a b fits 64 bits.
    const std::uint64_t product = a * b;
    const double mu = static_cast<double>(product) / static_cast<double>(n);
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
            const ReferenceSide side = referenceSide(reference[i].size, items);
            CompensatedSum row;
            // The run sizes come in the order of the walks: mu and a + b grow with b.
            std::size_t j = 0;
            for (const Walk walk : {Walk::belowOne, Walk::fromNone}) {
                while (j < run.size()) {
                    std::size_t count = 0;
                    const RunSide* lanes[kLanes];
                    while (count < kLanes && j + count < run.size() &&
                           walkOf(side.a, run[j + count].size, items) == walk)
                        lanes[count] = &sides[j + count], ++count;
                    if (count == 0) break;
                    for (std::size_t l = count; l < kLanes; ++l)
                        lanes[l] = lanes[count - 1];  // padding, not added
                    double sums[kLanes];
                    if (walk == Walk::belowOne)
                        sumsFromNone<Walk::belowOne>(side, lanes, items, tails, logs, sums);
                    else
                        sumsFromNone<Walk::fromNone>(side, lanes, items, tails, logs, sums);
                    for (std::size_t l = 0; l < count; ++l)
                        row.add(static_cast<double>(run[j + l].clusters) * sums[l]);
                    j += count;
                }
            }
            for (; j < run.size(); ++j)
                row.add(static_cast<double>(run[j].clusters) *
                        sizePairSum(side, sides[j], items, tails, logs));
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

Expectation expectationOf(std::span<const std::uint64_t> referenceSizes,
                          std::span<const std::uint64_t> runSizes, std::uint64_t singletons,
                          std::uint64_t items, unsigned threads) {
    Expectation expectation{sizeHistogram(referenceSizes), sizeHistogram(runSizes), items, 0.0};
    std::vector<SizeCount>& run = expectation.run;
    if (singletons > 0) {
        if (run.empty() || run.front().size != 1) run.insert(run.begin(), SizeCount{1, 0});
        run.front().clusters += singletons;
    }
    expectation.value = expectedMutualInformation(expectation.reference, expectation.run, items,
                                                  Tails::trimmed, threads);
    return expectation;
}

}  // namespace clusterscore::metrics
