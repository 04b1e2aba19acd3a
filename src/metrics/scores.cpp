#include "metrics/scores.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "metrics/compensated_sum.hpp"
#include "metrics/expected_mutual_information.hpp"
#include "metrics/information.hpp"
#include "metrics/pair_counts.hpp"
#include "util/large_buffer.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::metrics {
namespace {

// Tables of fewer cells than this are scored on one thread: starting threads would cost more
// than they save.
constexpr std::size_t kWorthSharing = std::size_t{1} << 16;
// The cells of one task, and the sizes of one slice compared with the cells' sums.
constexpr std::size_t kCellsATask = std::size_t{1} << 14;
constexpr std::size_t kSizesASlice = std::size_t{1} << 16;
// The terms of the mutual information are held for at most this many cells at once, 8 bytes
// each, in each of two windows.
constexpr std::size_t kCellsAWindow = std::size_t{1} << 20;
// How many cells ahead a task asks for the sums that a cell will reach.
constexpr std::size_t kAhead = 16;

// What the seven metrics are made of, but the expected mutual information.
struct Parts {
    std::uint64_t rows = 0, columns = 0;  // clusters of positive size
    PairCounts pairs;
    double referenceEntropy = 0;
    double runEntropy = 0;
    double mi = 0;
    std::vector<SizeCount> referenceHistogram, runHistogram;  // where the AMI needs the EMI
};

// Whether the AMI is more than a rule for its degenerate cases, so that it needs the EMI.
bool needsExpectation(const ContingencyTable& table, const Parts& parts) {
    if (parts.rows <= 1 || parts.columns <= 1) return false;
    return parts.rows != table.items && parts.columns != table.items;
}

Parts partsAlone(const ContingencyTable& table) {
    checkTable(table);
    Parts parts;
    parts.rows = clusterCount(table.referenceSizes);
    parts.columns = clusterCount(table.runSizes);
    parts.pairs = countPairs(table);
    parts.referenceEntropy = entropy(table.referenceSizes, table.items);
    parts.runEntropy = entropy(table.runSizes, table.items);
    parts.mi = mutualInformation(table);
    if (needsExpectation(table, parts)) {
        parts.referenceHistogram = sizeHistogram(table.referenceSizes);
        parts.runHistogram = sizeHistogram(table.runSizes);
    }
    return parts;
}

// The same parts, and the table's check, on several threads. The cells are cut into tasks,
// each checking its cells (cellFits), adding them into the rows' and columns' sums with atomic
// additions (which commute, so the sums are exact in any order), counting their pairs and
// writing their terms of the mutual information; beside them, the sums over each side's
// clusters are tasks of their own. The terms of each window of cells are added up in table
// order, as mutualInformation adds them, while the next window's are computed; at the end the
// cells' sums are compared with the sizes. The sizes' own check (checkSizes) is a task of the
// first phase, whose error is thrown as it ends; a table whose cells fail is handed to
// checkTable, which names their fault.
Parts partsShared(const ContingencyTable& table, unsigned threads) {
    const std::span<const ContingencyCell> cells = table.cells;
    const std::size_t rows = table.referenceSizes.size(), columns = table.runSizes.size();
    // Zeroed as the kernel maps them in, on huge pages, which random additions favour.
    auto rowSums = LargeArray<std::uint64_t>::zeroed(rows);
    auto columnSums = LargeArray<std::uint64_t>::zeroed(columns);
    const std::size_t window = std::min(cells.size(), kCellsAWindow);
    const std::size_t windows = (cells.size() + window - 1) / window;
    LargeArray<double> terms[2] = {LargeArray<double>(window),
                                   LargeArray<double>(windows > 1 ? window : 0)};
    std::vector<std::uint64_t> together((cells.size() + kCellsATask - 1) / kCellsATask);
    std::atomic<bool> misfit{false}, differ{false};
    CompensatedSum sum;
    Parts parts;

    // The first checks the sizes, so that its error is the one thrown, as checkTable throws it
    // first: the others read the sizes without trusting them.
    const auto sideTask = [&](std::size_t task) {
        switch (task) {
            case 0:
                return checkSizes(table);
            case 1:
                parts.pairs.reference = pairsWithin(table.referenceSizes);
                return;
            case 2:
                parts.pairs.run = pairsWithin(table.runSizes);
                return;
            case 3:
                parts.referenceEntropy = entropy(table.referenceSizes, table.items);
                return;
            case 4:
                parts.runEntropy = entropy(table.runSizes, table.items);
                return;
            case 5:
                parts.referenceHistogram = sizeHistogram(table.referenceSizes);
                return;
            case 6:
                parts.runHistogram = sizeHistogram(table.runSizes);
                return;
            case 7:
                parts.rows = clusterCount(table.referenceSizes);
                return;
            default:
                parts.columns = clusterCount(table.runSizes);
        }
    };
    constexpr std::size_t kSideTasks = 9;
    // Cells [begin, end) of the window that starts at `from`, whose terms go to `windowTerms`.
    const auto cellTask = [&](std::size_t begin, std::size_t end, std::size_t from,
                              double* windowTerms) {
        std::uint64_t pairs = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (i + kAhead < end && cells[i + kAhead].run < columns) {
                __builtin_prefetch(&table.runSizes[cells[i + kAhead].run]);
                __builtin_prefetch(&columnSums[cells[i + kAhead].run], 1);
            }
            const ContingencyCell& cell = cells[i];
            if (!cellFits(table, cell)) {
                misfit.store(true, std::memory_order_relaxed);
                return;
            }
            // No overflow: each count is at most 2^32, and there are fewer than 2^32 cells.
            std::atomic_ref(rowSums[cell.reference])
                .fetch_add(cell.count, std::memory_order_relaxed);
            std::atomic_ref(columnSums[cell.run]).fetch_add(cell.count, std::memory_order_relaxed);
            pairs += pairsOf(cell.count);
            windowTerms[i - from] = mutualInformationTerm(table, cell);
        }
        together[begin / kCellsATask] = pairs;
    };
    const std::size_t rowSlices = (rows + kSizesASlice - 1) / kSizesASlice;
    const std::size_t columnSlices = (columns + kSizesASlice - 1) / kSizesASlice;
    const auto compareTask = [&](std::size_t slice) {
        const bool row = slice < rowSlices;
        const std::uint64_t* sums = row ? rowSums.data() : columnSums.data();
        const auto& sizes = row ? table.referenceSizes : table.runSizes;
        const std::size_t begin = (row ? slice : slice - rowSlices) * kSizesASlice;
        const std::size_t end = std::min(sizes.size(), begin + kSizesASlice);
        if (!std::equal(sums + begin, sums + end, sizes.data() + begin))
            differ.store(true, std::memory_order_relaxed);
    };

    // Phase w computes window w's cells (the first one the side's sums too) and adds up window
    // w - 1's terms; the phase after the last window adds up its terms and compares the sums.
    for (std::size_t w = 0; w <= windows && !misfit.load(); ++w) {
        const std::size_t from = w * window, to = std::min(cells.size(), from + window);
        const std::size_t addTasks = w > 0 ? 1 : 0;
        const std::size_t sideTasks = w == 0 ? kSideTasks : 0;
        const std::size_t cellTasks = w < windows ? (to - from + kCellsATask - 1) / kCellsATask : 0;
        const std::size_t compareTasks = w == windows ? rowSlices + columnSlices : 0;
        forEachTask(
            addTasks + sideTasks + cellTasks + compareTasks, threads, [&](std::size_t task) {
                if (task < addTasks) {
                    // The longest task first: window w - 1's terms, in order.
                    const std::size_t start = (w - 1) * window;
                    const std::size_t count = std::min(cells.size(), start + window) - start;
                    const double* const added = terms[(w - 1) % 2].data();
                    for (std::size_t i = 0; i < count; ++i)
                        sum.add(added[i]);
                    return;
                }
                task -= addTasks;
                if (task < sideTasks) return sideTask(task);
                task -= sideTasks;
                if (task < cellTasks) {
                    const std::size_t begin = from + task * kCellsATask;
                    return cellTask(begin, std::min(to, begin + kCellsATask), from,
                                    terms[w % 2].data());
                }
                compareTask(task - cellTasks);
            });
    }

    rowSums.discard();  // not kept for another array of their size: none is to come
    columnSums.discard();
    for (LargeArray<double>& buffer : terms)
        buffer.discard();
    if (misfit.load() || differ.load()) return partsAlone(table);  // checkTable throws there

    for (const std::uint64_t pairs : together)
        parts.pairs.together += pairs;
    parts.pairs.all = pairsOf(table.items);
    // mutualInformation's value: 0 where a side has fewer than two clusters.
    parts.mi = parts.rows >= 2 && parts.columns >= 2 ? mutualInformationOf(table, sum) : 0.0;
    return parts;
}

double adjustedMutualInformation(const ContingencyTable& table, const Parts& parts,
                                 double meanEntropy, unsigned threads, const Expectation* early) {
    const std::uint64_t rows = parts.rows, columns = parts.columns;
    if (rows == columns && rows <= 1) return 1.0;
    if (rows == 1 || columns == 1) return 0.0;
    const bool rowSingletons = rows == table.items, columnSingletons = columns == table.items;
    if (rowSingletons && columnSingletons) return 1.0;
    if (rowSingletons || columnSingletons) return 0.0;
    const bool ahead = early != nullptr && early->items == table.items &&
                       early->reference == parts.referenceHistogram &&
                       early->run == parts.runHistogram;
    const double emi = ahead
                           ? early->value
                           : expectedMutualInformation(parts.referenceHistogram, parts.runHistogram,
                                                       table.items, Tails::trimmed, threads);
    constexpr double eps = std::numeric_limits<double>::epsilon();
    double denominator = meanEntropy - emi;
    denominator = denominator < 0 ? std::min(denominator, -eps) : std::max(denominator, eps);
    return (parts.mi - emi) / denominator;
}

}  // namespace

Scores score(const ContingencyTable& table, unsigned threads, const Expectation* early) {
    const bool shared =
        threads > 1 && table.cells.size() >= kWorthSharing && table.cells.size() < kMaxItems;
    const Parts parts = shared ? partsShared(table, threads) : partsAlone(table);

    Scores scores;
    scores.ari = adjustedRandIndex(parts.pairs);
    scores.fmi = fowlkesMallows(parts.pairs);
    const std::uint64_t rows = parts.rows, columns = parts.columns;
    const double mi = parts.mi;
    const double meanEntropy = (parts.referenceEntropy + parts.runEntropy) / 2;
    if (table.items == 0) {
        scores.homogeneity = scores.completeness = scores.vMeasure = 1.0;
    } else {
        scores.homogeneity = rows > 1 ? mi / parts.referenceEntropy : 1.0;
        scores.completeness = columns > 1 ? mi / parts.runEntropy : 1.0;
        const double sum = scores.homogeneity + scores.completeness;
        scores.vMeasure = sum == 0.0 ? 0.0 : 2.0 * scores.homogeneity * scores.completeness / sum;
    }
    if (rows == columns && rows <= 1)
        scores.nmi = 1.0;
    else
        scores.nmi = mi == 0.0 ? 0.0 : mi / meanEntropy;
    scores.ami = adjustedMutualInformation(table, parts, meanEntropy, threads, early);
    return scores;
}

}  // namespace clusterscore::metrics
