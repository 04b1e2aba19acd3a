// The reader keeps first occurrences while it thins repeats away: per bucket, and in rounds over
// all buckets once they hold many entries in total. Small thresholds make both happen often.
#include "reader/read_buckets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>

#include "reader/placements.hpp"

namespace clusterscore {
namespace {

std::map<std::uint32_t, std::uint32_t> contents(const SortedPlacements& map) {
    std::map<std::uint32_t, std::uint32_t> placements;
    forEachPlacement(map, [&](std::uint32_t read, std::uint32_t cluster) {
        EXPECT_TRUE(placements.emplace(read, cluster).second) << "read listed twice in the map";
    });
    return placements;
}

TEST(Thinning, KeepsFirstOccurrencesThroughRoundsOfThinning) {
    struct Case {
        const char* what;
        std::size_t firstThinning;
        std::size_t firstThinningOfAll;
    };
    const Case cases[] = {
        {"no thinning", ReadBuckets::kFirstThinning, ReadBuckets::kFirstThinningOfAll},
        {"per bucket", 64, ReadBuckets::kFirstThinningOfAll},
        {"over all buckets", ReadBuckets::kFirstThinning, 4096},
        {"both", 64, 4096},
    };
    // 20000 scattered reads, listed again on 30 later "lines", each time after a few new reads
    // that must keep the line they first came on.
    constexpr std::uint32_t kReads = 20000;
    // The buckets sorted at the end in turn, or as tasks, here the last first, each with its
    // own buffers.
    const RunTasks lastFirst = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;)
            task(i);
    };
    for (const Case& c : cases) {
        for (const RunTasks& sortTasks : {RunTasks(), lastFirst}) {
            ReadBuckets buckets(c.firstThinning, c.firstThinningOfAll);
            std::map<std::uint32_t, std::uint32_t> expected;
            for (std::uint32_t line = 0; line <= 30; ++line) {
                for (std::uint32_t i = 0; i < 5; ++i) {
                    const std::uint32_t fresh = 0xF0000000u + line * 8 + i;
                    buckets.add(mixRead(fresh), line);
                    expected.emplace(fresh, line);
                }
                for (std::uint32_t read = 0; read < kReads; ++read) {
                    buckets.add(mixRead(read * 7919u), line);
                    expected.emplace(read * 7919u, line);
                }
            }
            const SortedPlacements map = buckets.finish(sortTasks);
            const char* const sorted = sortTasks ? ", sorted as tasks" : "";
            EXPECT_EQ(map.size, expected.size()) << c.what << sorted;
            EXPECT_EQ(contents(map), expected) << c.what << sorted;
        }
    }
}

}  // namespace
}  // namespace clusterscore
