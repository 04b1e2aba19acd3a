// Labels held in memory against the cluster file of the same clusters, read by the scorer's
// reader: the same placements, cluster numbers, counts and memberships; clusters named by their
// labels when asked; a mask of another length refused.
#include "inputs/label_reads.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/file_error.hpp"
#include "io/shared_progress.hpp"
#include "support/test_folder.hpp"

namespace clusterscore::report {
namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> placementsOf(const IdentifierReads& input) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placements;
    forEachPlacement(input.placements, [&](std::uint32_t read, std::uint32_t cluster) {
        placements.emplace_back(read, cluster);
    });
    return placements;
}

class LabelReads : public test_support::TestFolder {};

TEST_F(LabelReads, PlaceReadsAsTheClusterFileOfTheSameClusters) {
    // Labels of any value, clusters numbered by their first read: 40 is cluster 0, -3 cluster 1,
    // 9 cluster 2; read 2 is missing by the mask, read 6 by the missing label.
    const std::vector<std::int64_t> labels{40, -3, 40, 40, 9, -3, -1, 9, 40};
    const std::vector<std::uint8_t> present{1, 1, 0, 1, 1, 1, 1, 1, 1};
    const std::string path = in("clusters.txt");
    test_support::writeFile(path, "0 3 8\n1 5\n4 7\n");
    SharedProgress progress;
    const IdentifierReads file =
        readIdentifiers(Input{std::nullopt, path, "file"}, progress, [](const std::string&) {});
    const IdentifierReads held = readLabels(LabelInput{"held", labels, present, -1});
    EXPECT_EQ(held.name, "held");
    EXPECT_EQ(placementsOf(held), placementsOf(file));
    EXPECT_EQ(held.clusters, file.clusters);
    EXPECT_EQ(held.memberships, file.memberships);
    EXPECT_EQ(held.counts.reads, file.counts.reads);
    EXPECT_EQ(held.counts.clusters, file.counts.clusters);
    EXPECT_EQ(held.clusterNames.of(2), "2");
}

TEST_F(LabelReads, NameClustersByTheirLabelsWhenAsked) {
    const std::vector<std::int64_t> labels{-7, 12, -7, 300000000000};
    const IdentifierReads held = readLabels(LabelInput{"held", labels, {}, {}}, true);
    EXPECT_EQ(held.clusters, 3u);
    EXPECT_EQ(held.clusterNames.of(0), "-7");
    EXPECT_EQ(held.clusterNames.of(1), "12");
    EXPECT_EQ(held.clusterNames.of(2), "300000000000");
}

TEST_F(LabelReads, ManyLabelsNumberedInOrderOfTheirFirstRead) {
    // More labels than the numbering's first table holds, each number that of its first read.
    std::vector<std::int64_t> labels;
    for (std::int64_t i = 0; i < 5000; ++i)
        labels.push_back((i % 1500) * 1000003);
    const IdentifierReads held = readLabels(LabelInput{"held", labels, {}, {}});
    EXPECT_EQ(held.clusters, 1500u);
    for (const auto& [read, cluster] : placementsOf(held))
        ASSERT_EQ(cluster, read % 1500) << read;
}

TEST_F(LabelReads, AMaskOfAnotherLengthIsRefused) {
    const std::vector<std::int64_t> labels{1, 2, 3};
    const std::vector<std::uint8_t> present{1, 1, 1, 1};
    EXPECT_THROW(readLabels(LabelInput{"held", labels, present, {}}), InputError);
}

}  // namespace
}  // namespace clusterscore::report
