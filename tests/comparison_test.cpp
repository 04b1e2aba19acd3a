#include "comparison.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/escape.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

using test_support::parseText;

struct Compared {
    SharedReadTable firstTable;
    SharedReadTable secondTable;
    std::uint64_t missingReads = 0;
    std::string report;
};

Compared compare(std::string_view firstText, std::string_view secondText) {
    const auto first = parseText(firstText);
    const auto second = parseText(secondText);
    Compared result;
    result.firstTable = emptySharedReadTable(first.clusterCount);
    result.secondTable = emptySharedReadTable(second.clusterCount);
    representantReads(first.map, result.firstTable, second.map, result.secondTable,
                      result.missingReads, first.clusterCount, second.clusterCount);
    float sensitivity = 0;
    float precision = 0;
    computePrecisionAndRecall(sensitivity, precision, result.firstTable, result.secondTable,
                              result.missingReads, second.tokenCount);
    result.report = formatReport(sensitivity, precision, fMeasureOf(sensitivity, precision));
    return result;
}

// The table as dense rows of counts: row r, column c = reads shared with cluster c.
std::vector<std::vector<std::uint64_t>> denseRows(const SharedReadTable& table) {
    std::vector<std::vector<std::uint64_t>> rows;
    for (std::size_t r = 0; r + 1 < table.rowStart.size(); ++r) {
        std::vector<std::uint64_t> row(table.otherClusterCount, 0);
        for (auto i = table.rowStart[r]; i < table.rowStart[r + 1]; ++i) {
            const Overlap& overlap = table.overlaps[i];
            EXPECT_EQ(row.at(overlap.otherCluster), 0u) << "a pair listed twice in a row";
            row.at(overlap.otherCluster) = sharedReadsOf(overlap);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string report(const char* sensitivity, const char* precision, const char* fMeasure) {
    return std::string("Sensitivity ") + sensitivity + "\nPrecision " + precision + "\nF-measure " +
           fMeasure + "\n";
}

TEST(Scores, WorkedExamples) {
    struct Case {
        const char* first;
        const char* second;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"1 2 3\n4 5\n", "1 2 3\n4 5\n", report("1", "1", "1")},
        {"1 2 3\n4 5\n", "1 2\n3 4 5\n", report("0.8", "0.8", "0.8")},
        {"1 2 3\n", "1 2\n", report("0.666667", "1", "0.8")},
        // Single precision, in the order (p + p) * s / (s + p): exact arithmetic gives 0.941176.
        {"1 2 3 4 5 6 7 8\n9\n", "1 2 3 4 5 6 7 8 9\n", report("1", "0.888889", "0.941177")},
        {"1 2\n", "3 4\n", report("0", "0", "-nan")},
        {"1 1\n", "1 1\n", report("0.5", "0.5", "0.5")},
        {"", "1 2\n", report("0", "0", "-nan")},
        {"", "", report("-nan", "-nan", "-nan")},
        {"1 2\n", "", report("0", "-nan", "-nan")},
        {"1 2\n\n3 4\n", "1 2 3 4\n", report("1", "0.5", "0.666667")},
        {"1 2 3\n", "1\n2\n3\n", report("0.333333", "1", "0.5")},
        {"1\n2\n3\n", "1 2 3\n", report("1", "0.333333", "0.5")},
        // Reads missing from the second file lower sensitivity only; extra reads lower both.
        {"1 2 3 4\n", "1 2\n", report("0.5", "1", "0.666667")},
        {"1 2\n", "1 2 3 4\n", report("0.5", "0.5", "0.5")},
        // A read listed twice counts twice in the second file's divisor, once in the first's.
        {"1 2\n", "1 2 2\n", report("0.666667", "0.666667", "0.666667")},
        {"1 2 2\n", "1 2\n", report("1", "1", "1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.first, c.second).report, c.expected)
            << quoteForMessage(c.first) << " vs " << quoteForMessage(c.second);
    }
}

TEST(SharedReadTables, HoldEveryOverlapInBothDirections) {
    using Rows = std::vector<std::vector<std::uint64_t>>;
    const auto split = compare("1 2 3 4\n5 6\n", "1 2\n3 4 5 6\n");
    EXPECT_EQ(denseRows(split.firstTable), (Rows{{2, 2}, {0, 2}}));
    EXPECT_EQ(denseRows(split.secondTable), (Rows{{2, 0}, {2, 2}}));
    EXPECT_EQ(split.report, report("0.666667", "0.666667", "0.666667"));

    const auto withEmptyLine = compare("1 2\n\n3 4\n", "1 2 3 4\n");
    EXPECT_EQ(denseRows(withEmptyLine.firstTable), (Rows{{2}, {2}}));
    EXPECT_EQ(denseRows(withEmptyLine.secondTable), (Rows{{2, 2}}));

    // Repeats count once per pair; a read only in the second file touches no table.
    const auto repeats = compare("1 1 2\n3\n", "2 1 1 9\n3 3\n");
    EXPECT_EQ(denseRows(repeats.firstTable), (Rows{{2, 0}, {0, 1}}));
    EXPECT_EQ(denseRows(repeats.secondTable), (Rows{{2, 0}, {0, 1}}));
    EXPECT_EQ(repeats.missingReads, 0u);

    const auto missing = compare("1 2\n3 4 5\n", "");
    EXPECT_EQ(missing.missingReads, 5u);
    EXPECT_EQ(denseRows(missing.firstTable), (Rows{{}, {}}));
}

TEST(Scores, CountsPastThirtyTwoBitsDoNotWrap) {
    SharedReadTable first = emptySharedReadTable(1);
    first.otherClusterCount = 1;
    first.rowStart = {0, 1};
    first.overlaps = {overlapOf(0, 1)};
    const SharedReadTable second = first;
    float sensitivity = 0;
    float precision = 0;
    const std::uint64_t fourBillion = std::uint64_t{1} << 32;
    computePrecisionAndRecall(sensitivity, precision, first, second, fourBillion, fourBillion);
    EXPECT_EQ(sensitivity, 1.0f / 8589934592.0f);
    EXPECT_EQ(precision, 1.0f / 4294967296.0f);
}

TEST(Scores, LargeClustersUseTheirBestOverlap) {
    // 3000 reads split 1000/2000 in the reference, and 1500/1500 in the clustering.
    std::string a, b, c, d;
    for (int read = 0; read < 3000; ++read) {
        const std::string text = std::to_string(read) + " ";
        (read < 1000 ? a : b) += text;
        (read < 1500 ? c : d) += text;
    }
    const auto compared = compare(a + "\n" + b + "\n", c + "\n" + d + "\n");
    // Best overlaps: reference 1000 + 1500; clustering 1000 + 1500 (1500 of 2000 in the second).
    EXPECT_EQ(sumOfBestOverlaps(compared.firstTable), 2500u);
    EXPECT_EQ(sumOfBestOverlaps(compared.secondTable), 2500u);
}

}  // namespace
}  // namespace clusterscore
