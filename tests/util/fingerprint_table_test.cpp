// A fingerprint table numbers each key once and finds it again as it grows: keys that share a
// home bucket probe past it, the last bucket wraps to the first, and shards filled from
// threads of their own hold what a single thread would.
#include "util/fingerprint_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "util/fingerprint.hpp"

namespace clusterscore {
namespace {

// The fingerprints of "read0", "read1", ...: spread over every shard, as real names are.
std::vector<Fingerprint> namedKeys(std::uint32_t count) {
    std::vector<Fingerprint> keys;
    for (std::uint32_t i = 0; i < count; ++i)
        keys.push_back(fingerprintOf("read" + std::to_string(i)));
    return keys;
}

TEST(FingerprintTable, NumbersEachKeyOnceAndFindsItAfterGrowing) {
    const std::vector<Fingerprint> keys = namedKeys(200000);
    FingerprintTable table;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        bool added = false;
        ASSERT_EQ(table.findOrAdd(keys[i], i, added), i);
        ASSERT_TRUE(added);
    }
    EXPECT_EQ(table.size(), keys.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(table.find(keys[i]), i);
        bool added = true;
        // A key met again keeps its first number.
        ASSERT_EQ(table.findOrAdd(keys[i], i + 7, added), i);
        ASSERT_FALSE(added);
    }
    EXPECT_EQ(table.size(), keys.size());
    EXPECT_EQ(table.find(fingerprintOf("read200000")), std::nullopt);
}

TEST(FingerprintTable, KeysOfOneHomeBucketProbePastItAndWrapAround) {
    // The low 32 bits pick the home bucket: all ones is the last bucket of any shard, so that
    // more keys than a bucket holds wrap to the first. The keys differ only in their high
    // words, of which the lowest bit marks used entries and tells none apart.
    for (const std::uint64_t home : {std::uint64_t{0}, std::uint64_t{0xffffffff}}) {
        FingerprintTable table;
        std::vector<Fingerprint> keys;
        for (std::uint64_t i = 0; i < 40; ++i)
            keys.push_back(Fingerprint{home, i << 1});
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
            bool added = false;
            ASSERT_EQ(table.findOrAdd(keys[i], i, added), i) << "home " << home;
            ASSERT_TRUE(added);
        }
        for (std::uint32_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(table.find(keys[i]), i) << "home " << home << ", key " << i;
        EXPECT_EQ(table.find(Fingerprint{home, 40 << 1}), std::nullopt);
        EXPECT_EQ(table.find(Fingerprint{home ^ 1, 0}), std::nullopt);
    }
}

TEST(FingerprintTable, ShardsFilledFromThreadsOfTheirOwnHoldEveryKey) {
    const std::vector<Fingerprint> keys = namedKeys(100000);
    FingerprintTable table;
    std::vector<std::thread> threads;
    for (std::size_t shard = 0; shard < FingerprintTable::kShards; ++shard) {
        threads.emplace_back([&, shard] {
            for (std::uint32_t i = 0; i < keys.size(); ++i) {
                if (FingerprintTable::shardOf(keys[i]) != shard) continue;
                bool added = false;
                table.findOrAddInShard(keys[i], i, added);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(table.size(), 0u);  // counted only when the threads are done
    table.recount();
    EXPECT_EQ(table.size(), keys.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(table.find(keys[i]), i);
}

}  // namespace
}  // namespace clusterscore
