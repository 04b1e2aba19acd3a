#include "inputs/cluster_numbers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace clusterscore::report {
namespace {

// Numbers by first appearance, against a map, over keys of every length up to past the longest
// compared inline, many alike but in one byte, and clusters of their own among them; enough keys
// that the table grows many times.
TEST(ClusterNumbers, NumbersKeysByFirstAppearance) {
    std::mt19937 random(3);
    std::vector<std::string> keys;
    for (std::size_t size = 0; size <= 80; ++size) {
        const std::string base(size, 'k');
        keys.push_back(base);
        for (std::size_t at = 0; at < size; at += 3) {
            std::string other = base;
            other[at] = 'q';
            keys.push_back(other);
        }
    }
    for (int i = 0; i < 20'000; ++i)
        keys.push_back("label" + std::to_string(i));
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);

    ClusterNumbers numbers;
    numbers.keepNames();
    std::map<std::string, std::uint32_t> expected;
    std::vector<std::string> names;  // by number
    std::vector<bool> own;
    std::uint32_t count = 0;
    for (int i = 0; i < 200'000; ++i) {
        if (i % 1000 == 999) {
            const std::string read = "own" + std::to_string(i);
            ASSERT_EQ(numbers.fresh(read), count++);
            names.push_back(read);
            own.push_back(true);
            continue;
        }
        // Runs of one key, as MMseqs2 writes them, and single keys, as truth tables do.
        const std::string key = keys[pick(random)];
        const auto [at, added] = expected.try_emplace(key, count);
        if (added) {
            ++count;
            names.push_back(key);
            own.push_back(false);
        }
        for (int repeat = 0; repeat < 1 + i % 3; ++repeat)
            ASSERT_EQ(numbers.of(key), at->second) << key;
    }
    ASSERT_EQ(numbers.count(), count);
    const std::vector<ClusterNumbers::Numbered> numbered = numbers.byNumber();
    ASSERT_EQ(numbered.size(), count);
    for (std::uint32_t c = 0; c < count; ++c) {
        EXPECT_EQ(numbered[c].name, names[c]);
        EXPECT_EQ(numbered[c].own, own[c]);
    }
    const ClusterNames taken = numbers.takeNames();
    for (std::uint32_t c = 0; c < count; c += 97)
        EXPECT_EQ(taken.of(c), names[c]);
}

// Keys that differ in any byte differ, whatever their length.
TEST(ClusterNumbers, SameComparesEveryByte) {
    for (std::size_t size = 0; size <= 80; ++size) {
        const std::string key(size, 'a');
        EXPECT_TRUE(ClusterNumbers::same(key, std::string(size, 'a')));
        EXPECT_FALSE(ClusterNumbers::same(key, key + "a"));
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = key;
            other[at] = 'b';
            EXPECT_FALSE(ClusterNumbers::same(key, other)) << size << " " << at;
        }
    }
}

}  // namespace
}  // namespace clusterscore::report
