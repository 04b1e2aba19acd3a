// Packed placements hold the same reads in the same order as the reader's own, in the fewest
// bytes that the 16 bits of the mix below a span and the cluster count need.
#include "reader/placements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// The reader's placements of `reads` reads in clusters below `clusterCount`, spread over many
// small chunks, as a large file's are.
SortedPlacements readerPlacements(std::uint32_t reads, std::uint32_t clusterCount) {
    ReadBuckets buckets;
    for (std::uint32_t i = 0; i < reads; ++i)
        buckets.add(mixRead(i * 2654435761u), i % clusterCount);
    return buckets.finish();
}

TEST(PackedPlacements, PackedInGroupsAsInOne) {
    // Groups run last first, so that a group that wrote past its entries would be overwritten
    // by, or overwrite, the group before it.
    const RunTasks lastFirst = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;)
            task(i);
    };
    for (const std::uint32_t clusterCount : {200u, 70000u, 1u << 25}) {
        SortedPlacements one = readerPlacements(100000, clusterCount);
        packPlacements(one, clusterCount);
        for (const std::size_t groups : {std::size_t{2}, std::size_t{7}, std::size_t{100000}}) {
            SortedPlacements grouped = readerPlacements(100000, clusterCount);
            packPlacements(grouped, clusterCount, groups, lastFirst);
            ASSERT_EQ(grouped.entryBytes, one.entryBytes);
            ASSERT_EQ(grouped.spans.size(), one.spans.size()) << clusterCount << ", " << groups;
            for (std::size_t s = 0; s < one.spans.size(); ++s) {
                const EntrySpan& a = one.spans[s];
                const EntrySpan& b = grouped.spans[s];
                ASSERT_EQ(b.keyBase, a.keyBase);
                ASSERT_EQ(b.size, a.size);
                EXPECT_TRUE(std::equal(a.data, a.data + a.size * one.entryBytes, b.data))
                    << clusterCount << ", " << groups << " groups, span " << s;
            }
            EXPECT_EQ(listed(grouped), listed(one)) << clusterCount << ", " << groups;
        }
    }
}

}  // namespace
}  // namespace clusterscore
