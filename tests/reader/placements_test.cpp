// Packed placements hold the same reads in the same order as the reader's own, in the fewest
// bytes that the 16 bits of the mix below a span and the cluster count need.
#include "reader/placements.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "reader/read_buckets.hpp"

namespace clusterscore {
namespace {

using Placements = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Placements listed(const SortedPlacements& placements) {
    Placements list;
    forEachPlacement(placements, [&](std::uint32_t read, std::uint32_t cluster) {
        list.emplace_back(read, cluster);
    });
    return list;
}

TEST(PackedPlacements, KeepEveryPlacementInOrder) {
    struct Case {
        std::uint32_t clusterCount;
        unsigned entryBytes;
    };
    const Case cases[] = {
        {0, 3},          {1, 3},     {256, 3},      {257, 4},
        {65536, 4},      {65537, 5}, {1u << 24, 5}, {(1u << 24) + 1, 6},
        {UINT32_MAX, 6},
    };
    for (const Case& c : cases) {
        // 150,000 reads, so that spans hold a couple of entries each, with clusters up to the
        // highest the count allows; and reads at both ends of the identifier space.
        ReadBuckets buckets;
        const std::uint32_t highest = c.clusterCount == 0 ? 0 : c.clusterCount - 1;
        std::uint32_t reads = 0;
        if (c.clusterCount != 0) {
            for (; reads < 150000; ++reads) {
                const std::uint32_t read = reads * 28657u;
                buckets.add(mixRead(read), reads % 3 == 0 ? highest : read % (highest + 1));
            }
            buckets.add(mixRead(0xFFFFFFFFu), highest);
        }
        SortedPlacements placements = buckets.finish();
        const Placements before = listed(placements);
        EXPECT_EQ(before.size(), c.clusterCount == 0 ? 0u : reads + 1) << c.clusterCount;

        packPlacements(placements, c.clusterCount);
        EXPECT_EQ(placements.entryBytes, c.entryBytes) << c.clusterCount;
        EXPECT_EQ(placements.size, before.size()) << c.clusterCount;
        EXPECT_EQ(listed(placements), before) << c.clusterCount;

        // Packing again leaves them as they are.
        packPlacements(placements, c.clusterCount);
        EXPECT_EQ(listed(placements), before) << c.clusterCount;
    }
}

}  // namespace
}  // namespace clusterscore
