// A freed page block gives its pages back at once, and its mapping serves the next block of its
// size: no page of it stays resident, and the next block works as a fresh one.
#include "util/page_block.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/address_sanitizer.hpp"

namespace clusterscore {
namespace {

// How many pages of [memory, memory + bytes) are resident.
std::size_t residentPages(void* memory, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (::mincore(memory, bytes, resident.data()) != 0) return resident.size();
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

TEST(PageBlock, AFreedBlockIsGivenBackAndItsMappingServesTheNext) {
    if (kAddressSanitized) GTEST_SKIP() << "blocks come from the ordinary allocator here";
    constexpr std::size_t kSize = std::size_t{1} << 17;  // 1 MiB of 8-byte values
    PageBlock<std::uint64_t> first = pageBlock<std::uint64_t>(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        first[i] = i * 3 + 1;
    std::uint64_t* const address = first.get();
    EXPECT_EQ(residentPages(address, kSize * 8), kSize * 8 / ::sysconf(_SC_PAGESIZE));
    first.reset();
    EXPECT_EQ(residentPages(address, kSize * 8), 0u);  // given back, though still mapped

    PageBlock<std::uint64_t> next = pageBlock<std::uint64_t>(kSize);
    EXPECT_EQ(next.get(), address);
    for (std::size_t i = 0; i < kSize; i += 4096)
        next[i] = i;
    for (std::size_t i = 0; i < kSize; i += 4096)
        EXPECT_EQ(next[i], i);
    // A block of another size is mapped afresh.
    const PageBlock<std::uint64_t> other = pageBlock<std::uint64_t>(kSize / 2);
    EXPECT_NE(other.get(), address);
    other[kSize / 2 - 1] = 7;
    EXPECT_EQ(other[kSize / 2 - 1], 7u);
}

}  // namespace
}  // namespace clusterscore
