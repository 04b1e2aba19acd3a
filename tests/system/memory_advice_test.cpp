#include "system/memory_advice.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>

namespace clusterscore {
namespace {

// A mapping whose pages were given back stays mapped, at the same place, and can be written and
// read again at once; advice on its pages changes nothing it holds.
TEST(MemoryAdvice, ReleasedPagesStayMapped) {
    const std::size_t bytes = std::size_t{4} << 20;
    void* const memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* const bytesAt = static_cast<unsigned char*>(memory);
    adviseHugePages(memory, bytes);
    std::memset(memory, 0xab, bytes);
    adviseSmallPages(memory, bytes);
    EXPECT_EQ(bytesAt[bytes - 1], 0xab);
    ASSERT_TRUE(releasePages(memory, bytes));
    std::memset(memory, 0x5c, bytes);
    EXPECT_EQ(bytesAt[0], 0x5c);
    EXPECT_EQ(bytesAt[bytes - 1], 0x5c);
    EXPECT_EQ(::munmap(memory, bytes), 0);
}

}  // namespace
}  // namespace clusterscore
