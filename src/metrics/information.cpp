#include "metrics/information.hpp"

#include <cmath>

namespace clusterscore::metrics {
namespace {

__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

// log(x / y) for positive x and y below 2^127. The choice of formula depends on x / y alone,
// so that equal ratios of different integers (n c / (c c) and n / c) give equal results when
// the integers convert to double exactly: both divisions then round the same rational.
double logRatio(Wide x, Wide y) {
    if (x == y) return 0.0;
    if (x < 2 * y && 2 * x > y) {  // 1/2 < x/y < 2: log1p of the exact difference
        const auto difference = static_cast<SignedWide>(x) - static_cast<SignedWide>(y);
        return std::log1p(static_cast<double>(difference) / static_cast<double>(y));
    }
    return std::log(static_cast<double>(x) / static_cast<double>(y));
}

}  // namespace

double entropy(std::span<const std::uint64_t> sizes, std::uint64_t items) {
    if (clusterCount(sizes) < 2) return 0.0;
    // Most clusters are small: their terms come from a table, with the very same values.
    constexpr std::uint64_t kTabled = 64;
    double small[kTabled] = {};
    for (std::uint64_t size = 1; size < kTabled && size <= items; ++size)
        small[size] = static_cast<double>(size) * logRatio(items, size);
    CompensatedSum sum;
    for (const std::uint64_t size : sizes) {
        if (size == 0) continue;
        sum.add(size < kTabled ? small[size] : static_cast<double>(size) * logRatio(items, size));
    }
    return sum.value() / static_cast<double>(items);
}

double mutualInformationTerm(const ContingencyTable& table, const ContingencyCell& cell) {
    const Wide together = Wide{table.items} * cell.count;
    const Wide apart = Wide{table.referenceSizes[cell.reference]} * table.runSizes[cell.run];
    return static_cast<double>(cell.count) * logRatio(together, apart);
}

double mutualInformationOf(const ContingencyTable& table, const CompensatedSum& terms) {
    return std::fmax(terms.value() / static_cast<double>(table.items), 0.0);
}

double mutualInformation(const ContingencyTable& table) {
    if (clusterCount(table.referenceSizes) < 2 || clusterCount(table.runSizes) < 2) return 0.0;
    CompensatedSum sum;
    for (const ContingencyCell& cell : table.cells)
        sum.add(mutualInformationTerm(table, cell));
    return mutualInformationOf(table, sum);
}

}  // namespace clusterscore::metrics
