#include "comparison.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/escape.hpp"
#include "support/parsed_text.hpp"
#include "support/reference_scorer.hpp"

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

// Each row's best overlap as (other cluster, shared reads); (-1, 0) for a row that shares none.
using BestRows = std::vector<std::pair<std::int64_t, std::uint64_t>>;
BestRows bestRows(const SharedReadTable& table) {
    BestRows rows;
    for (const Overlap& best : table.bestOverlaps) {
        const bool none = best.otherCluster == kNoCluster;
        if (!none) {
            EXPECT_LT(best.otherCluster, table.otherClusterCount);
        }
        rows.emplace_back(none ? -1 : std::int64_t{best.otherCluster}, sharedReadsOf(best));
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

TEST(SharedReadTables, HoldEachClustersBestOverlapInBothDirections) {
    // Among equal overlaps the lowest-numbered cluster is the best.
    const auto split = compare("1 2 3 4\n5 6\n", "1 2\n3 4 5 6\n");
    EXPECT_EQ(bestRows(split.firstTable), (BestRows{{0, 2}, {1, 2}}));
    EXPECT_EQ(bestRows(split.secondTable), (BestRows{{0, 2}, {0, 2}}));
    EXPECT_EQ(split.report, report("0.666667", "0.666667", "0.666667"));

    const auto withEmptyLine = compare("1 2\n\n3 4\n", "1 2 3 4\n");
    EXPECT_EQ(bestRows(withEmptyLine.firstTable), (BestRows{{0, 2}, {0, 2}}));
    EXPECT_EQ(bestRows(withEmptyLine.secondTable), (BestRows{{0, 2}}));

    // Repeats count once per pair; a read only in the second file touches no table.
    const auto repeats = compare("1 1 2\n3\n", "2 1 1 9\n3 3\n");
    EXPECT_EQ(bestRows(repeats.firstTable), (BestRows{{0, 2}, {1, 1}}));
    EXPECT_EQ(bestRows(repeats.secondTable), (BestRows{{0, 2}, {1, 1}}));
    EXPECT_EQ(repeats.missingReads, 0u);

    const auto missing = compare("1 2\n3 4 5\n", "");
    EXPECT_EQ(missing.missingReads, 5u);
    EXPECT_EQ(bestRows(missing.firstTable), (BestRows{{-1, 0}, {-1, 0}}));

    // Rows that spread over several clusters of the other file, the same ones in two rows: each
    // row counts its own reads only.
    const auto spread = compare("1 2 3\n4 5 6\n", "1 4\n2 5 6\n3\n");
    EXPECT_EQ(bestRows(spread.firstTable), (BestRows{{0, 1}, {1, 2}}));
    EXPECT_EQ(bestRows(spread.secondTable), (BestRows{{0, 1}, {1, 2}, {0, 1}}));
    const auto mostInOne = compare("1 2 3 4 5 6\n", "1 2\n3 4 5\n6\n");
    EXPECT_EQ(bestRows(mostInOne.firstTable), (BestRows{{1, 3}}));
    EXPECT_EQ(bestRows(mostInOne.secondTable), (BestRows{{0, 2}, {0, 3}, {0, 1}}));
}

TEST(Scores, CountsPastThirtyTwoBitsDoNotWrap) {
    SharedReadTable first = emptySharedReadTable(1);
    first.otherClusterCount = 1;
    first.bestOverlaps = {overlapOf(0, 1)};
    const SharedReadTable second = first;
    float sensitivity = 0;
    float precision = 0;
    const std::uint64_t fourBillion = std::uint64_t{1} << 32;
    computePrecisionAndRecall(sensitivity, precision, first, second, fourBillion, fourBillion);
    EXPECT_EQ(sensitivity, 1.0f / 8589934592.0f);
    EXPECT_EQ(precision, 1.0f / 4294967296.0f);
}

TEST(Scores, UnrelatedClusteringsAgreeWithTheReference) {
    // Every read in a cluster drawn at random in each file, so that most shared reads are not
    // their cluster's first partner and the comparison files them under their rows (from narrow
    // pairs: the indices fit in 32 bits together; the wide pairs and the second join are the
    // next test's); from a few rows to more than a cache holds.
    for (const std::uint32_t firstClusters : {40u, 300u, 700u}) {
        std::vector<std::string> first(firstClusters);
        std::vector<std::string> second(500);
        std::uint64_t state = firstClusters;
        const auto draw = [&state](std::uint32_t below) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return static_cast<std::uint32_t>((state >> 33) % below);
        };
        for (std::uint32_t read = 0; read < 20000; ++read) {
            const std::string token = std::to_string(read * 2654435761u % 1000003u) + " ";
            first[draw(firstClusters)] += token;
            second[draw(500)] += token;
        }
        std::string firstText, secondText;
        for (const std::string& line : first)
            firstText += line + "\n";
        for (const std::string& line : second)
            secondText += line + "\n";
        EXPECT_EQ(compare(firstText, secondText).report,
                  reference::scoreTexts(firstText, secondText).report)
            << firstClusters << " clusters";
    }
}

TEST(Scores, ClusterIndicesTooWideToPackTogetherAgreeWithTheReference) {
    // 70,000 clusters a file: two cluster indices take 34 bits, more than a narrow pair holds.
    // Each first-file cluster holds two reads; the second file keeps a cluster's pair together
    // but for every `moved`th read, which goes to the next cluster: few other reads, whose pairs
    // are all kept, or (every read moved at random) more than are kept, found by a second join.
    constexpr std::uint32_t kClusters = 70000;
    struct Case {
        const char* shape;
        std::uint32_t moved;  // 0: every read in a random cluster
    };
    for (const Case c : {Case{"a few moved", 97}, Case{"all at random", 0}}) {
        std::string firstText;
        std::vector<std::string> second(kClusters);
        std::uint64_t state = 12345;
        for (std::uint32_t cluster = 0; cluster < kClusters; ++cluster) {
            for (const std::uint32_t read : {2 * cluster, 2 * cluster + 1}) {
                firstText += std::to_string(read) + (read % 2 == 0 ? " " : "\n");
                state = state * 6364136223846793005u + 1442695040888963407u;
                std::uint32_t to = cluster;
                if (c.moved == 0) {
                    to = static_cast<std::uint32_t>((state >> 33) % kClusters);
                } else if (read % c.moved == 0) {
                    to = (cluster + 1) % kClusters;
                }
                second[to] += std::to_string(read) + " ";
            }
        }
        std::string secondText;
        for (const std::string& line : second)
            secondText += line + "\n";
        EXPECT_EQ(compare(firstText, secondText).report,
                  reference::scoreTexts(firstText, secondText).report)
            << c.shape;
    }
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
    EXPECT_EQ(bestRows(compared.firstTable), (BestRows{{0, 1000}, {1, 1500}}));
    EXPECT_EQ(bestRows(compared.secondTable), (BestRows{{0, 1000}, {1, 1500}}));
    EXPECT_EQ(compared.report, report("0.833333", "0.833333", "0.833333"));
}

}  // namespace
}  // namespace clusterscore
