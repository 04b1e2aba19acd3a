/*
 * Checks that names are numbered from 0 in the order they are added, and that a name added again
 * gets its old number back. The names pass through a sink when they are first numbered, so the
 * tests compare both the numbers and what the sink received, over enough additions to make the
 * table grow.
 */
#include "names/read_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/numbered_names.hpp"

namespace clusterscore {
namespace {

using Names = std::vector<std::string>;

TEST(ReadNames, NumbersInOrderOfAdditionThroughTableGrowth) {
    // 1,000,003 is prime, so the 200,000 values of i give different names in a scattered order.
    // The largest product, 199,999 * 7,919 = 1,583,792,081, still fits in a 32-bit int.
    const auto nameOf = [](int i) {
        return std::string("read/").append(std::to_string(i * 7919 % 1'000'003));
    };
    Names expected;
    for (int i = 0; i < 200'000; ++i)
        expected.push_back(nameOf(i));
    const Names written = test_support::numberedNames([&](ReadNames& names) {
        EXPECT_FALSE(names.find("r0"));
        for (int i = 0; i < 200'000; ++i)
            ASSERT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i));
        EXPECT_EQ(names.size(), 200'000u);
        for (int i = 0; i < 200'000; i += 37) {
            EXPECT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i)) << "no second number";
            EXPECT_EQ(names.find(nameOf(i)), static_cast<std::uint32_t>(i));
        }
        // Near misses of stored names: the shared prefix alone, a name with one letter more, and
        // one without its first letter.
        EXPECT_FALSE(names.find("read/"));
        EXPECT_FALSE(names.find(nameOf(0) + "x"));
        EXPECT_FALSE(names.find(std::string_view(nameOf(0)).substr(1)));
        EXPECT_EQ(names.size(), 200'000u);
    });
    EXPECT_EQ(written, expected) << "each name is written once, when first numbered";
}

// The table starts small and grows many times on the way: every number survives each growth.
TEST(ReadNames, TableKeepsNumbersAsItGrows) {
    test_support::KeptNames names;
    for (std::uint32_t i = 0; i < 100'000; ++i) {
        ASSERT_EQ(names.add(std::string("n").append(std::to_string(i))), i);
        if (i % 997 == 0) {
            for (std::uint32_t j = 0; j <= i; j += 331)
                ASSERT_EQ(names.find(std::string("n").append(std::to_string(j))), j);
        }
    }
    for (std::uint32_t i = 0; i < 100'000; ++i)
        ASSERT_EQ(names.find(std::string("n").append(std::to_string(i))), i);
    EXPECT_EQ(names.name(0), "n0") << "each new name reaches the sink";
    EXPECT_EQ(names.name(99'999), "n99999");
}

}  // namespace
}  // namespace clusterscore
