// Joining two sets of placements part by part finds, part after part, the very reads that one
// join of the whole finds, in its order, and the same reads lacking.
#include "reader/placement_join.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "reader/read_buckets.hpp"

namespace clusterscore {
namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Reads `from`, `from + step`, ... (count of them), each in cluster read % clusters, after the
// reads whose mixes are the lowest and the highest key and those on each side of every seam of
// 3 or 256 parts.
SortedPlacements placementsOf(std::uint32_t from, std::uint32_t step, std::uint32_t count,
                              std::uint32_t clusters, bool packed) {
    ReadBuckets buckets;
    for (const std::uint64_t parts : {3u, 256u}) {
        for (std::uint64_t p = 1; p < parts; ++p) {
            const auto seam = static_cast<std::uint32_t>((p << 32) / parts);
            buckets.add(seam - 1, (seam - 1) % clusters);
            buckets.add(seam, seam % clusters);
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t read = from + i * step;
        if (mixRead(read) == 0 || mixRead(read) == 0xFFFFFFFFu) continue;
        buckets.add(mixRead(read), read % clusters);
    }
    buckets.add(0, 0);
    buckets.add(0xFFFFFFFFu, clusters - 1);
    SortedPlacements placements = buckets.finish();
    if (packed) packPlacements(placements, clusters);
    return placements;
}

TEST(JoinInParts, FindsWhatTheWholeJoinFinds) {
    const SortedPlacements reader[2] = {placementsOf(0, 7, 120000, 5000, false),
                                        placementsOf(3, 5, 150000, 70000, false)};
    const SortedPlacements packed[2] = {placementsOf(0, 7, 120000, 5000, true),
                                        placementsOf(3, 5, 150000, 70000, true)};
    const SortedPlacements empty;
    struct Case {
        const SortedPlacements* first;
        const SortedPlacements* second;
        const char* what;
    };
    const Case cases[] = {
        {&reader[0], &reader[1], "native, native"},   {&packed[0], &reader[1], "packed, native"},
        {&reader[0], &packed[1], "native, packed"},   {&packed[0], &packed[1], "packed, packed"},
        {&packed[1], &packed[0], "the larger first"}, {&empty, &packed[1], "an empty first"},
        {&packed[0], &empty, "an empty second"},
    };
    for (const Case& c : cases) {
        Pairs whole;
        const std::uint64_t lacking = joinMaps(
            *c.first, *c.second,
            [&](std::uint32_t a, std::uint32_t b) { whole.emplace_back(a, b); },
            [](std::uint32_t) {});
        for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
            const KeyParts firstParts(*c.first, count), secondParts(*c.second, count);
            Pairs inParts;
            std::uint64_t lackingInParts = 0;
            for (std::size_t part = 0; part < count; ++part) {
                const std::size_t before = inParts.size();
                const std::uint64_t lacks = joinMapsWithin(
                    *c.first, *c.second, firstParts, secondParts, part,
                    [&](std::uint32_t a, std::uint32_t b) { inParts.emplace_back(a, b); },
                    [](std::uint32_t) {});
                EXPECT_EQ(lacks + (inParts.size() - before), firstParts.entries(part))
                    << c.what << ", part " << part << " of " << count;
                lackingInParts += lacks;
            }
            EXPECT_EQ(inParts, whole) << c.what << ", " << count << " parts";
            EXPECT_EQ(lackingInParts, lacking) << c.what << ", " << count << " parts";
        }
        if (c.first->size == 0 || c.second->size == 0) {
            EXPECT_TRUE(whole.empty()) << c.what;
        } else {
            EXPECT_GT(whole.size(), 1000u) << c.what;  // the parts' seams are crossed often
        }
    }
}

}  // namespace
}  // namespace clusterscore
