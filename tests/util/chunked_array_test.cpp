// A chunked array keeps every value where it was put across the first block's doublings and
// the full-sized blocks after it, and a released prefix leaves the values past it readable.
#include "util/chunked_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace clusterscore {
namespace {

constexpr std::uint64_t valueAt(std::uint64_t i) {
    return i * 0x9e3779b97f4a7c15ULL;
}

TEST(ChunkedArray, KeepsEveryValueAcrossGrowths) {
    // Past the small first blocks, one full block and into the third.
    constexpr std::uint64_t count = 2 * ChunkedArray<std::uint64_t>::kBlock + 3;
    ChunkedArray<std::uint64_t> array;
    for (std::uint64_t i = 0; i < count; ++i) {
        array.push_back(valueAt(i));
        // The values already in place survive each growth of the first block.
        if ((i & (i + 1)) == 0) {
            ASSERT_EQ(array[i / 2], valueAt(i / 2)) << "after " << i;
        }
    }
    ASSERT_EQ(array.size(), count);
    for (std::uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(array[i], valueAt(i)) << "at " << i;
}

TEST(ChunkedArray, ReleasedBlocksLeaveTheRestReadable) {
    constexpr std::uint64_t block = ChunkedArray<std::uint32_t>::kBlock;
    ChunkedArray<std::uint32_t> array;
    for (std::uint64_t i = 0; i < 3 * block; ++i)
        array.push_back(static_cast<std::uint32_t>(valueAt(i)));
    // Not a block's end: the block that `end` falls in stays.
    array.release(block + 5);
    for (std::uint64_t i = block; i < 3 * block; ++i)
        ASSERT_EQ(array[i], static_cast<std::uint32_t>(valueAt(i))) << "at " << i;
    array.release(10 * block);  // past the end: every block goes, and nothing breaks
    EXPECT_EQ(array.size(), 3 * block);
}

}  // namespace
}  // namespace clusterscore
