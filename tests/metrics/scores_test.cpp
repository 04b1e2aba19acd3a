#include "metrics/scores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/textbook_metrics.hpp"

namespace clusterscore::metrics {
namespace {

using Labels = std::vector<std::uint32_t>;
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// Agreement to 1e-12 relative, or 1e-13 absolute near zero, plus `slack`.
::testing::AssertionResult close(const char* name, double actual, double expected,
                                 double slack = 0) {
    const double difference = std::fabs(actual - expected);
    if (difference <= 1e-12 * std::fmax(std::fabs(expected), 0.1) + slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << actual << " against " << expected
                                         << " (difference " << difference << ")";
}

void expectAgreement(const Scores& s, const textbook::Metrics& t, const std::string& where) {
    EXPECT_TRUE(close("ari", s.ari, t.ari)) << where;
    EXPECT_TRUE(close("homogeneity", s.homogeneity, t.homogeneity)) << where;
    EXPECT_TRUE(close("completeness", s.completeness, t.completeness)) << where;
    EXPECT_TRUE(close("v-measure", s.vMeasure, t.vMeasure)) << where;
    EXPECT_TRUE(close("nmi", s.nmi, t.nmi)) << where;
    // The textbook's EMI is good to about 1e-14 relative (its terms cancel; ours are measured at
    // 1e-16 against 50-digit sums), and AMI = (MI - EMI) / (H - EMI) moves by
    // dEMI (H - MI) / (H - EMI)^2 when the EMI moves by dEMI.
    const double gap = t.meanEntropy - t.emi;
    const double conditioned = gap == 0 ? 0 : t.emi * std::fabs(t.meanEntropy - t.mi) / (gap * gap);
    EXPECT_TRUE(close("ami", s.ami, t.ami, 1e-14 * conditioned))
        << where << " emi " << t.emi << " mi " << t.mi << " mean " << t.meanEntropy;
    EXPECT_TRUE(close("fmi", s.fmi, t.fmi)) << where;
}

Scores scoreLabels(const Labels& reference, const Labels& run) {
    return score(tableFromLabels(reference, run));
}

struct Case {
    const char* name;
    Labels reference, run;
    Scores expected;  // worked by hand; kUnknown where only the textbook is compared
};

const double kHalf = std::sqrt(0.5);
const Case kCases[] = {
    {"no items", {}, {}, {1, 1, 1, 1, 1, 1, 0}},
    {"one item", {4}, {9}, {1, 1, 1, 1, 1, 1, 0}},
    {"one cluster on both sides", {0, 0, 0, 0, 0}, {3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 1, 1}},
    {"one reference cluster, run all singletons",
     {0, 0, 0, 0, 0},
     {0, 1, 2, 3, 4},
     {0, 1, 0, 0, 0, 0, 0}},
    {"reference all singletons, one run cluster",
     {0, 1, 2, 3, 4},
     {0, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 0, 0}},
    {"two items split on one side", {0, 0}, {0, 1}, {0, 1, 0, 0, 0, 0, 0}},
    {"all singletons on both sides, n = 2", {0, 1}, {1, 0}, {1, 1, 1, 1, 1, 1, 0}},
    {"all singletons on both sides, n = 6",
     {0, 1, 2, 3, 4, 5},
     {5, 4, 3, 2, 1, 0},
     {1, 1, 1, 1, 1, 1, 0}},
    {"reference all singletons, run not",
     {0, 1, 2, 3},
     {0, 0, 1, 2},
     {0, 0.75, 1, 6.0 / 7, 6.0 / 7, 0, 0}},
    {"identical but relabelled", {0, 0, 1, 1, 2}, {5, 5, 7, 7, 9}, {1, 1, 1, 1, 1, 1, 1}},
    {"independent halves", {0, 0, 1, 1}, {0, 1, 0, 1}, {-0.5, 0, 0, 0, 0, -0.5, 0}},
    // Pairs: together 1, reference 2, run 1 of 6. Entropies log 2 and 1.5 log 2, MI log 2,
    // EMI (2/3) log 2.
    {"run refines the reference",
     {0, 0, 1, 1},
     {0, 0, 1, 2},
     {4.0 / 7, 1, 2.0 / 3, 0.8, 0.8, 4.0 / 7, kHalf}},
    {"reference refines the run",
     {0, 0, 1, 2},
     {0, 0, 1, 1},
     {4.0 / 7, 2.0 / 3, 1, 0.8, 0.8, 4.0 / 7, kHalf}},
    {"one stray item",
     {0, 0, 0, 1, 1, 1},
     {0, 0, 1, 1, 1, 1},
     {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown}},
    {"a cluster met by everything",
     {0, 0, 0, 0, 1, 2, 3, 4},
     {0, 1, 2, 3, 4, 4, 4, 4},
     {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown}},
};

TEST(Scores, CasesMatchHandWorkedValuesAndTheTextbook) {
    for (const Case& c : kCases) {
        const Scores s = scoreLabels(c.reference, c.run);
        const double actual[] = {s.ari, s.homogeneity, s.completeness, s.vMeasure,
                                 s.nmi, s.ami,         s.fmi};
        const double expected[] = {
            c.expected.ari, c.expected.homogeneity, c.expected.completeness, c.expected.vMeasure,
            c.expected.nmi, c.expected.ami,         c.expected.fmi};
        const char* names[] = {"ari", "homogeneity", "completeness", "v-measure",
                               "nmi", "ami",         "fmi"};
        for (int i = 0; i < 7; ++i) {
            if (!std::isnan(expected[i])) {
                EXPECT_TRUE(close(names[i], actual[i], expected[i])) << c.name;
            }
        }
        expectAgreement(s, textbook::metricsOf(c.reference, c.run), c.name);
    }
}

TEST(Scores, DegenerateValuesAreExact) {
    // Where a rule, not arithmetic, gives the value, it is given to the bit.
    for (const Case& c : kCases) {
        const Scores s = scoreLabels(c.reference, c.run);
        const double actual[] = {s.ari, s.homogeneity, s.completeness, s.vMeasure,
                                 s.nmi, s.ami,         s.fmi};
        const double expected[] = {
            c.expected.ari, c.expected.homogeneity, c.expected.completeness, c.expected.vMeasure,
            c.expected.nmi, c.expected.ami,         c.expected.fmi};
        for (int i = 0; i < 7; ++i) {
            if (expected[i] == 0.0 || expected[i] == 1.0) {
                EXPECT_EQ(actual[i], expected[i]) << c.name << ", metric " << i;
            }
        }
    }
}

// Random clusterings: a reference of `clusters` clusters and a run derived from it (items
// moved with probability `noise`, a few clusters merged), or an unrelated run.
struct Pair {
    Labels reference, run;
};

Pair randomPair(std::mt19937_64& rng, std::uint32_t n, std::uint32_t clusters, double noise) {
    Pair pair;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Skewed sizes: the square of a uniform draw favours small labels.
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
        pair.reference.push_back(static_cast<std::uint32_t>(u * u * clusters));
    }
    for (const std::uint32_t label : pair.reference) {
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
        if (u < noise)
            pair.run.push_back(static_cast<std::uint32_t>(rng() % clusters));
        else
            pair.run.push_back(label % 7 == 3 ? label - 1 : label);
    }
    return pair;
}

TEST(Scores, RandomClusteringsMatchTheTextbook) {
    std::mt19937_64 rng(20261222);
    for (int round = 0; round < 300; ++round) {
        const auto n = static_cast<std::uint32_t>(2 + rng() % 400);
        const auto clusters = static_cast<std::uint32_t>(1 + rng() % (round % 3 == 0 ? n : 30));
        const double noise = (round % 5) / 4.0;  // 0 (identical but for merges) to 1 (unrelated)
        const Pair p = randomPair(rng, n, clusters, noise);
        expectAgreement(scoreLabels(p.reference, p.run), textbook::metricsOf(p.reference, p.run),
                        "round " + std::to_string(round) + ", n " + std::to_string(n));
    }
}

TEST(Scores, IdenticalClusteringsScoreExactlyOne) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 20; ++round) {
        const Pair p = randomPair(rng, 1000 + round * 500, 50 + round * 10, 0.0);
        Labels renamed;
        for (const std::uint32_t label : p.reference)
            renamed.push_back(label * 2654435761u);  // the same partition, other labels
        const Scores s = scoreLabels(p.reference, renamed);
        EXPECT_EQ(s.ari, 1.0);
        EXPECT_EQ(s.homogeneity, 1.0);
        EXPECT_EQ(s.completeness, 1.0);
        EXPECT_EQ(s.vMeasure, 1.0);
        EXPECT_EQ(s.nmi, 1.0);
        EXPECT_EQ(s.ami, 1.0);
        EXPECT_EQ(s.fmi, 1.0);
    }
}

TEST(Scores, ScoresDoNotDependOnTheOrderOfRowsColumnsOrCells) {
    std::mt19937_64 rng(11);
    const Pair p = randomPair(rng, 3000, 80, 0.3);
    const ContingencyTable table = tableFromLabels(p.reference, p.run);
    ContingencyTable shuffled = table;
    std::shuffle(shuffled.cells.begin(), shuffled.cells.end(), rng);
    const Scores a = score(table), b = score(shuffled);
    EXPECT_TRUE(close("ari", a.ari, b.ari) && close("ami", a.ami, b.ami) &&
                close("nmi", a.nmi, b.nmi) && close("v-measure", a.vMeasure, b.vMeasure));
    EXPECT_EQ(a.ari, b.ari);  // exact integers
    EXPECT_EQ(a.fmi, b.fmi);
}

TEST(Scores, ATableOfTwoToThe32ItemsDoesNotOverflow) {
    // Two independent halves on each side, each cell a quarter: MI 0 exactly, and the pair
    // counts reach 2^62, their products 2^124.
    const std::uint64_t half = std::uint64_t{1} << 31, quarter = half / 2;
    const ContingencyTable table{
        {half, half},
        {half, half},
        {{0, 0, quarter}, {0, 1, quarter}, {1, 0, quarter}, {1, 1, quarter}},
        kMaxItems};
    const Scores s = score(table);
    // ARI by its formula in doubles: pairs of 2^30 and 2^31 items.
    const double n = 0x1p32, all = n * (n - 1) / 2, side = 2 * (0x1p31 * (0x1p31 - 1) / 2);
    const double together = 4 * (0x1p30 * (0x1p30 - 1) / 2);
    const double expected = side * side / all;
    EXPECT_TRUE(close("ari", s.ari, (together - expected) / (side - expected)));
    EXPECT_TRUE(close("fmi", s.fmi, together / side));
    EXPECT_EQ(s.nmi, 0.0);
    EXPECT_EQ(s.homogeneity, 0.0);
    EXPECT_EQ(s.vMeasure, 0.0);
    EXPECT_LT(s.ami, 0.0);  // MI 0 below a positive expectation
    EXPECT_GT(s.ami, -1e-9);
}

// A table large enough to be scored on several threads: `rows` reference clusters of three
// cells each, in columns spread over `columns` run clusters, in row order or shuffled. Over 2^20
// cells, so that the mutual information's terms are added up in more than one window.
ContingencyTable largeTable(std::uint32_t rows, std::uint32_t columns, bool shuffled) {
    ContingencyTable table;
    table.referenceSizes.assign(rows, 0);
    table.runSizes.assign(columns, 0);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            const ContingencyCell cell{r, (r * 7919u + k * 101u) % columns, 1 + (r + k) % 3};
            table.cells.push_back(cell);
            table.referenceSizes[cell.reference] += cell.count;
            table.runSizes[cell.run] += cell.count;
            table.items += cell.count;
        }
    }
    if (shuffled) {
        std::mt19937_64 rng(17);
        std::shuffle(table.cells.begin(), table.cells.end(), rng);
    }
    return table;
}

void expectSameBits(const Scores& a, const Scores& b, const std::string& where) {
    EXPECT_EQ(a.ari, b.ari) << where;
    EXPECT_EQ(a.homogeneity, b.homogeneity) << where;
    EXPECT_EQ(a.completeness, b.completeness) << where;
    EXPECT_EQ(a.vMeasure, b.vMeasure) << where;
    EXPECT_EQ(a.nmi, b.nmi) << where;
    EXPECT_EQ(a.ami, b.ami) << where;
    EXPECT_EQ(a.fmi, b.fmi) << where;
}

TEST(Scores, ThreadsGiveTheSameBits) {
    struct Shape {
        const char* name;
        std::uint32_t rows, columns;
        bool shuffled;
    };
    // Many small clusters on both sides; few large run clusters; cells in any order; one run
    // cluster (MI 0, AMI by its rule).
    const Shape shapes[] = {{"many small", 360000, 500000, false},
                            {"few run clusters", 120000, 300, false},
                            {"shuffled", 360000, 500000, true},
                            {"one run cluster", 30000, 1, false}};
    for (const Shape& shape : shapes) {
        const ContingencyTable table = largeTable(shape.rows, shape.columns, shape.shuffled);
        const Scores one = score(table, 1);
        for (const unsigned threads : {2u, 5u})
            expectSameBits(score(table, threads), one,
                           std::string(shape.name) + ", threads " + std::to_string(threads));
    }
}

TEST(Scores, AnExpectationComputedAheadIsUsedOnlyForItsOwnSizes) {
    std::mt19937_64 rng(5);
    Pair p = randomPair(rng, 4000, 60, 0.4);
    for (std::uint32_t i = 0; i < 30; ++i)
        p.run[i] = 100000 + i;  // singletons
    const ContingencyTable table = tableFromLabels(p.reference, p.run);
    const Scores alone = score(table);
    // The run's sizes as a caller counts them before the table is whole: its clusters of two
    // reads or more, and its singletons as a count.
    std::vector<std::uint64_t> larger;
    std::uint64_t singletons = 0;
    for (const std::uint64_t size : table.runSizes) {
        if (size == 1)
            ++singletons;
        else
            larger.push_back(size);
    }
    const Expectation early =
        expectationOf(table.referenceSizes, larger, singletons, table.items, 3);
    for (const unsigned threads : {1u, 4u})
        expectSameBits(score(table, threads, &early), alone,
                       "ahead, threads " + std::to_string(threads));
    // It is taken, not computed again: another value there moves the AMI alone.
    Expectation moved = early;
    moved.value *= 0.5;
    const Scores taken = score(table, 1, &moved);
    EXPECT_NE(taken.ami, alone.ami);
    EXPECT_EQ(taken.nmi, alone.nmi);
    // One computed for other sizes, or another count of items, is not taken.
    for (const bool otherItems : {false, true}) {
        Expectation wrong = early;
        if (otherItems)
            ++wrong.items;
        else
            wrong.run.back().clusters += 1;
        wrong.value = 1e6;
        expectSameBits(score(table, 1, &wrong), alone, otherItems ? "other items" : "other sizes");
    }
}

TEST(Scores, ThreadsRefuseALargeInconsistentTableAsOneDoes) {
    const ContingencyTable good = largeTable(360000, 500000, false);
    const std::size_t last = good.cells.size() - 1;
    struct Case {
        const char* what;
        std::function<void(ContingencyTable&)> spoil;
    };
    // Faults late in the table, in its second window, and a cell moved to another column,
    // whose rows still add up.
    const Case cases[] = {
        {"n differs from the sizes", [&](ContingencyTable& t) { t.items += 1; }},
        {"sizes of more than 2^32 items",
         [&](ContingencyTable& t) { t.referenceSizes[7] = kMaxItems; }},
        {"a row out of range", [&](ContingencyTable& t) { t.cells[last].reference = 360000; }},
        {"a column out of range", [&](ContingencyTable& t) { t.cells[last - 5].run = 500000; }},
        {"a cell count of 0", [&](ContingencyTable& t) { t.cells[last].count = 0; }},
        {"a cell above its sums", [&](ContingencyTable& t) { t.cells[last].count += 100; }},
        {"a cell in another column",
         [&](ContingencyTable& t) { t.cells[last].run = (t.cells[last].run + 1) % 500000; }},
        {"two faults, the first named",
         [&](ContingencyTable& t) {
             t.cells[last].count = 0;
             t.cells[last - 1].run = 500000;
         }},
    };
    for (const Case& c : cases) {
        ContingencyTable table = good;
        c.spoil(table);
        std::string alone;
        try {
            checkTable(table);
        } catch (const std::invalid_argument& error) {
            alone = error.what();
        }
        ASSERT_FALSE(alone.empty()) << c.what;
        for (const unsigned threads : {1u, 4u}) {
            try {
                score(table, threads);
                ADD_FAILURE() << c.what << ": accepted on " << threads << " threads";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(error.what(), alone) << c.what << ", threads " << threads;
            }
        }
    }
}

TEST(Scores, AnInconsistentTableIsRefused) {
    const ContingencyTable table{{2}, {2}, {{0, 0, 1}}, 2};
    EXPECT_THROW(score(table), std::invalid_argument);
}

}  // namespace
}  // namespace clusterscore::metrics
