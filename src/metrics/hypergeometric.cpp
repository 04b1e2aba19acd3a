#include "metrics/hypergeometric.hpp"

#include <cmath>

namespace clusterscore::metrics {
namespace {

constexpr double kLog2Pi = 1.837877066409345483560659472811235279722794947275566825634;

}  // namespace

double logBinomial(std::uint64_t x, std::uint64_t m, double p, double q) {
    const double total = static_cast<double>(m);
    if (x == 0) return p < 0.1 ? -deviance(total, total * q) - total * p : total * std::log(q);
    if (x == m) return q < 0.1 ? -deviance(total, total * p) - total * q : total * std::log(p);
    const double drawn = static_cast<double>(x);
    const double rest = static_cast<double>(m - x);
    const double remainders =
        stirlingRemainder(m) - stirlingRemainder(x) - stirlingRemainder(m - x);
    const double deviances = deviance(drawn, total * p) + deviance(rest, total * q);
    return remainders - deviances - 0.5 * (kLog2Pi + std::log(drawn) + std::log1p(-drawn / total));
}

double stirlingRemainder(std::uint64_t m) {
    // Exact to the digits shown (40-digit evaluation of log(m!) and Stirling's formula).
    static constexpr double kSmall[16] = {0.0,  // not used: m >= 1
                                          0.08106146679532725821967026,
                                          0.04134069595540929409382208,
                                          0.02767792568499833914878929,
                                          0.02079067210376509311152277,
                                          0.01664469118982119216319487,
                                          0.01387612882307074799874573,
                                          0.01189670994589177009505572,
                                          0.01041126526197209649747857,
                                          0.009255462182712732917728637,
                                          0.008330563433362871256469319,
                                          0.007573675487951840794972024,
                                          0.006942840107209529865664153,
                                          0.006408994188004207068439631,
                                          0.005951370112758847735624416,
                                          0.00555473355196280137103869};
    if (m < 16) return kSmall[m];
    // The asymptotic series 1/(12m) - 1/(360m^3) + 1/(1260m^5) - 1/(1680m^7) + 1/(1188m^9):
    // the first omitted term, the error, is at most 1.1e-16 (at m = 16), fewer terms suffice
    // further out (the cut-offs are Loader's). It is an absolute error of log P, as small as
    // the rounding of the other terms.
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680,
                     s4 = 1.0 / 1188;
    const double r = 1.0 / static_cast<double>(m), rr = r * r;  // one division
    if (m > 500) return largeStirlingRemainder(static_cast<double>(m));
    if (m > 80) return (s0 - (s1 - s2 * rr) * rr) * r;
    if (m > 35) return (s0 - (s1 - (s2 - s3 * rr) * rr) * rr) * r;
    return (s0 - (s1 - (s2 - (s3 - s4 * rr) * rr) * rr) * rr) * r;
}

double logHypergeometric(std::uint64_t k, std::uint64_t a, std::uint64_t b, std::uint64_t n) {
    if (a == 0 || b == 0 || a == n || b == n) return 0.0;  // a single point carries it all
    // P(X = k) = Bin(k; a, p) Bin(b - k; n - a, p) / Bin(b; n, p) for any p; p = b/n puts every
    // term near its mode, where the deviances are small.
    const double total = static_cast<double>(n);
    const double p = static_cast<double>(b) / total;
    const double q = static_cast<double>(n - b) / total;
    return logBinomial(k, a, p, q) + logBinomial(b - k, n - a, p, q) - logBinomial(b, n, p, q);
}

}  // namespace clusterscore::metrics
