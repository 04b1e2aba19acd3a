/*
 * Counts two label arrays into cluster sizes and a contingency table, then derives the metrics
 * from those counts. metricsOf uses labels only as map keys, takes ARI and FMI from pair counts,
 * and computes entropies and mutual information before the scores that divide by them. The AMI
 * comes last and calls expectedMutualInformation unless a degenerate case makes that needless.
 * That function reads log-factorials from one table of Exact sums, so that large terms can cancel
 * without losing a small result.
 */
#include "support/textbook_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace clusterscore::textbook {
namespace {

// A double-double number: hi + lo, |lo| <= half an ulp of hi.
struct Exact {
    double hi = 0, lo = 0;
};

// Recovers the rounding error of x.hi + y, whichever of the two is larger, folds it into the low
// part and renormalizes the result. The order of operations matters: reassociating them, as
// fast-math flags allow, would cancel the error term to zero.
Exact plus(Exact x, double y) {
    const double s = x.hi + y;
    const double v = s - x.hi;
    const double error = (x.hi - (s - v)) + (y - v);
    const double lo = error + x.lo;
    const double hi = s + lo;
    return {hi, lo - (hi - s)};
}

Exact plus(Exact x, Exact y) {
    return plus(plus(x, y.hi), y.lo);
}
Exact minus(Exact x) {
    return {-x.hi, -x.lo};
}

// log(k!) for k = 0..n, each the sum log 1 + ... + log k.
std::vector<Exact> logFactorials(std::uint64_t n) {
    // Entries 0 and 1 stay zero, since log 0! = log 1! = 0.
    std::vector<Exact> table(n + 1);
    for (std::uint64_t k = 2; k <= n; ++k)
        table[k] = plus(table[k - 1], std::log(static_cast<double>(k)));
    return table;
}

double pairs(double size) {
    return size * (size - 1) / 2;
}

double entropyOf(const std::vector<std::uint64_t>& sizes, double n) {
    double h = 0;
    for (const std::uint64_t size : sizes)
        h -= size / n * std::log(size / n);
    return h;
}

}  // namespace

double expectedMutualInformation(const std::vector<std::uint64_t>& referenceSizes,
                                 const std::vector<std::uint64_t>& runSizes) {
    std::uint64_t n = 0;
    for (const std::uint64_t size : referenceSizes)
        n += size;
    const std::vector<Exact> lf = logFactorials(n);
    const double total = static_cast<double>(n);
    Exact emi;  // up to n^2 terms of both signs: summed in double-double too
    for (const std::uint64_t a : referenceSizes) {
        for (const std::uint64_t b : runSizes) {
            // The overlap is at least a + b - n, compared before subtracting because the values
            // are unsigned: n = 10, a = 7, b = 6 gives k = 3..6. An overlap of 0 is left out
            // because 0 times log 0 would come out as NaN.
            const std::uint64_t first = std::max<std::uint64_t>(1, a + b > n ? a + b - n : 0);
            for (std::uint64_t k = first; k <= std::min(a, b); ++k) {
                // log P(k) = log a! + log b! + log (n-a)! + log (n-b)!
                //            - log n! - log k! - log (a-k)! - log (b-k)! - log (n-a-b+k)!
                Exact log = plus(plus(lf[a], lf[b]), plus(lf[n - a], lf[n - b]));
                log = plus(log, minus(plus(lf[n], lf[k])));
                log = plus(log, minus(plus(lf[a - k], lf[b - k])));
                // n - a - b may wrap below zero, but adding k wraps it back: 10 - 7 - 6 + 3 = 0.
                log = plus(log, minus(lf[n - a - b + k]));
                const double probability = std::exp(log.hi + log.lo);
                // With sizes {2, 2} on both sides, k = 1 adds log 1 = 0 and k = 2 adds 2/4 * log 2
                // * 1/6 for each of the four pairs, log 2 / 3 in all.
                emi = plus(emi, k / total *
                                    std::log(total * static_cast<double>(k) /
                                             (static_cast<double>(a) * b)) *
                                    probability);
            }
        }
    }
    return emi.hi + emi.lo;
}

Metrics metricsOf(const std::vector<std::uint32_t>& reference,
                  const std::vector<std::uint32_t>& run) {
    std::map<std::uint32_t, std::uint64_t> rowCounts, columnCounts;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> cellCounts;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ++rowCounts[reference[i]];
        ++columnCounts[run[i]];
        ++cellCounts[{reference[i], run[i]}];
    }
    std::vector<std::uint64_t> rows, columns;
    for (const auto& [label, count] : rowCounts)
        rows.push_back(count);
    for (const auto& [label, count] : columnCounts)
        columns.push_back(count);
    const double n = static_cast<double>(reference.size());

    Metrics m;
    // Pair counting.
    double together = 0, rowPairs = 0, columnPairs = 0;
    for (const auto& [cell, count] : cellCounts)
        together += pairs(count);
    for (const std::uint64_t size : rows)
        rowPairs += pairs(size);
    for (const std::uint64_t size : columns)
        columnPairs += pairs(size);
    const double all = pairs(n);
    // Equality means both clusterings join the same pairs. It also catches fewer than two items
    // and all singletons on both sides, where the formula below would be 0/0.
    if (together == rowPairs && together == columnPairs) {
        m.ari = 1.0;
    } else {
        const double expected = rowPairs * columnPairs / all;
        // Reference {0, 0, 1, 1} against run {0, 0, 1, 2}: together 1, rowPairs 2, columnPairs 1,
        // all 6, so expected is 1/3 and ARI is (2/3) / (7/6) = 4/7.
        m.ari = (together - expected) / ((rowPairs + columnPairs) / 2 - expected);
    }
    m.fmi = together == 0 ? 0.0 : together / std::sqrt(rowPairs * columnPairs);

    // Information.
    const double hRows = rows.size() < 2 ? 0.0 : entropyOf(rows, n);
    const double hColumns = columns.size() < 2 ? 0.0 : entropyOf(columns, n);
    double mi = 0;
    if (rows.size() > 1 && columns.size() > 1) {
        for (const auto& [cell, count] : cellCounts) {
            const double a = static_cast<double>(rowCounts[cell.first]);
            const double b = static_cast<double>(columnCounts[cell.second]);
            mi += count / n * std::log(n * count / (a * b));
        }
        // Rounding can leave a sum that should be 0 slightly negative.
        mi = std::max(mi, 0.0);
    }
    if (reference.empty()) {
        m.homogeneity = m.completeness = m.vMeasure = 1.0;
    } else {
        m.homogeneity = rows.size() > 1 ? mi / hRows : 1.0;
        m.completeness = columns.size() > 1 ? mi / hColumns : 1.0;
        const double sum = m.homogeneity + m.completeness;
        m.vMeasure = sum == 0 ? 0.0 : 2 * m.homogeneity * m.completeness / sum;
    }
    const double mean = (hRows + hColumns) / 2;
    m.mi = mi;
    m.meanEntropy = mean;
    const bool trivial = rows.size() == columns.size() && rows.size() <= 1;
    m.nmi = trivial ? 1.0 : mi == 0 ? 0.0 : mi / mean;
    if (trivial) {
        m.ami = 1.0;
    } else if (rows.size() == reference.size() && columns.size() == reference.size()) {
        m.ami = 1.0;  // 0/0; scikit-learn's tests ask for 1
    } else {
        const double emi =
            rows.size() < 2 || columns.size() < 2 ? 0.0 : expectedMutualInformation(rows, columns);
        const double eps = 0x1p-52;
        double denominator = mean - emi;
        // Keeps the denominator at least eps away from zero without changing its sign; exactly
        // zero becomes +eps.
        denominator = denominator < 0 ? std::min(denominator, -eps) : std::max(denominator, eps);
        m.ami = (mi - emi) / denominator;
        m.emi = emi;
    }
    return m;
}

}  // namespace clusterscore::textbook
