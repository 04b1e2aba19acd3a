/*
 * Builds tables from two label arrays and checks their cells and cluster sizes, then hands tables
 * written out by hand to the consistency check. Tables built from labels must pass it, and so must
 * one with empty clusters. The broken tables are copies of one good table, spoiled one way at a
 * time, so the good one has to pass first or the refusals would prove nothing.
 */
#include "metrics/contingency_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace clusterscore::metrics {
namespace {

TEST(ContingencyTable, FromLabelsNumbersClustersByFirstAppearanceAndCountsCells) {
    const std::vector<std::uint32_t> reference = {7, 7, 3, 3, 3, 9};
    const std::vector<std::uint32_t> run = {1, 2, 2, 2, 1, 1};
    // By first appearance, 7, 3, 9 become rows 0, 1, 2, and 1, 2 become columns 0, 1.
    const ContingencyTable table = tableFromLabels(reference, run);
    EXPECT_EQ(table.items, 6u);
    EXPECT_EQ(table.referenceSizes, (LargeVector<std::uint64_t>{2, 3, 1}));
    EXPECT_EQ(table.runSizes, (LargeVector<std::uint64_t>{3, 3}));
    ASSERT_EQ(table.cells.size(), 5u);
    // Placing cells at row * 2 + column makes their order in the table irrelevant. The last 0 is
    // row 2, column 1, a pair no item has, hence five cells for six places.
    std::vector<std::uint64_t> dense(6);
    for (const ContingencyCell& cell : table.cells)
        dense[cell.reference * 2 + cell.run] = cell.count;
    EXPECT_EQ(dense, (std::vector<std::uint64_t>{1, 1, 1, 2, 1, 0}));
    EXPECT_NO_THROW(checkTable(table));
}

TEST(ContingencyTable, EmptyLabelsGiveAnEmptyTable) {
    const ContingencyTable table = tableFromLabels({}, {});
    EXPECT_EQ(table.items, 0u);
    EXPECT_TRUE(table.referenceSizes.empty() && table.runSizes.empty() && table.cells.empty());
    EXPECT_NO_THROW(checkTable(table));
}

TEST(ContingencyTable, LabelArraysOfDifferentLengthsAreRefused) {
    const std::vector<std::uint32_t> three = {0, 1, 2}, two = {0, 1};
    EXPECT_THROW(tableFromLabels(three, two), std::invalid_argument);
}

TEST(ContingencyTable, ClustersOfSizeZeroAreNoClusters) {
    const std::vector<std::uint64_t> sizes = {0, 4, 0, 1};
    EXPECT_EQ(clusterCount(sizes), 2u);
    // Row 0 and column 1 are empty and have no cells, yet keep their indices.
    ContingencyTable table{{0, 4, 1}, {5, 0}, {{1, 0, 4}, {2, 0, 1}}, 5};
    EXPECT_NO_THROW(checkTable(table));
}

TEST(ContingencyTable, InconsistentTablesAreRefused) {
    const ContingencyTable good{{2, 1}, {1, 2}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, 3};
    ASSERT_NO_THROW(checkTable(good));
    struct Case {
        const char* what;
        void (*spoil)(ContingencyTable&);
    };
    const Case cases[] = {
        {"n differs from the sizes", [](ContingencyTable& t) { t.items = 4; }},
        {"a row sum differs",
         [](ContingencyTable& t) {
             // Still adds up to 3, so the total agrees and only the row sums, 2 and 1, give it
             // away.
             t.referenceSizes = {1, 2};
         }},
        {"a column sum differs",
         [](ContingencyTable& t) {
             t.runSizes = {2, 1};
         }},
        {"a cell count of 0", [](ContingencyTable& t) { t.cells[0].count = 0; }},
        {"a cell above its row", [](ContingencyTable& t) { t.cells[2].count = 2; }},
        {"a row out of range", [](ContingencyTable& t) { t.cells[2].reference = 2; }},
        {"a column out of range", [](ContingencyTable& t) { t.cells[0].run = 5; }},
        {"a missing cell", [](ContingencyTable& t) { t.cells.pop_back(); }},
        {"more than 2^32 items",
         [](ContingencyTable& t) {
             // Both sides grow along with the item count, so their totals still match it.
             t.items = kMaxItems + 1;
             t.referenceSizes = {kMaxItems, 1};
             t.runSizes = {1, kMaxItems};
         }},
    };
    for (const Case& c : cases) {
        ContingencyTable table = good;
        c.spoil(table);
        EXPECT_THROW(checkTable(table), std::invalid_argument) << c.what;
    }
}

}  // namespace
}  // namespace clusterscore::metrics
