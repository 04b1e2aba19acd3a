// The reader keeps first occurrences while it thins repeats away: per bucket, and in rounds over
// all buckets once they hold many entries in total (ReadBuckets::kFirstGlobalThinning).
#include <gtest/gtest.h>

#include <string>

#include "cluster_file.hpp"
#include "read_buckets.hpp"
#include "text_input.hpp"

namespace clusterscore {
namespace {

// 100000 reads spread over every bucket, listed again and again on later lines: no bucket comes
// near its own thinning size, so only the rounds over all buckets thin them.
TEST(Thinning, RoundsOverAllBucketsKeepFirstOccurrences) {
    constexpr std::uint32_t kReads = 100000;
    constexpr int kRepeatLines = 90;
    static_assert(std::uint64_t{kReads} * kRepeatLines > ReadBuckets::kFirstGlobalThinning);
    static_assert(2 * kReads / ReadBuckets::kBuckets * (kRepeatLines + 1) <
                  ReadBuckets::kFirstThinning);
    std::string line;
    for (std::uint32_t read = 0; read < kReads; ++read) {
        line += std::to_string(read * 7919u) + ' ';  // scattered identifiers
    }
    line += '\n';
    std::string text = line;
    for (int i = 0; i < kRepeatLines; ++i)
        text += line;
    text += "3 -1\n-1\n";  // read 3 * 7919 is not 3; -1 is new after the repeats
    const auto parsed = test_support::parseText(text);
    EXPECT_EQ(parsed.tokenCount, std::uint64_t{kReads} * (kRepeatLines + 1) + 3);
    EXPECT_EQ(parsed.clusterCount, static_cast<std::uint32_t>(kRepeatLines + 3));
    ASSERT_EQ(parsed.map.size, kReads + 2);
    for (std::uint32_t read = 0; read < kReads; ++read) {
        ASSERT_EQ(findCluster(parsed.map, read * 7919u), 0u) << read;
    }
    EXPECT_EQ(findCluster(parsed.map, 3), static_cast<std::uint32_t>(kRepeatLines + 1));
    EXPECT_EQ(findCluster(parsed.map, 4294967295u), static_cast<std::uint32_t>(kRepeatLines + 1));
}

}  // namespace
}  // namespace clusterscore
