// Blocks of memory that are given back to the system the moment they are freed.
//
// `pageBlock<T>(size)` returns `size` elements of a trivially copyable T whose initial contents
// are unspecified, callers writing before they read, in an anonymous mapping of its own made of
// ordinary 4 KiB pages: only the pages written ever become memory, and destroying the block
// gives its pages back to the system, so that all of it is free again at once. That suits data
// held in many blocks that fill side by side and are freed one by one while other memory grows:
// blocks freed to the ordinary allocator mostly stay with the process, and a huge page would be
// taken whole for a block barely begun. The emptied mapping is kept for the next block of its
// size, not unmapped: unmapping and mapping take the process's lock on its address space, for
// which the page faults of every other thread wait, where giving pages back does not. In an
// AddressSanitizer build the block comes from the ordinary allocator, so that overflows are
// still caught. Throws std::bad_alloc when memory is exhausted.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace clusterscore {

void* mapPages(std::size_t bytes);
void unmapPages(void* memory, std::size_t bytes) noexcept;

struct UnmapPages {
    std::size_t bytes = 0;
    void operator()(void* memory) const noexcept { unmapPages(memory, bytes); }
};

template <typename T>
using PageBlock = std::unique_ptr<T[], UnmapPages>;

template <typename T>
PageBlock<T> pageBlock(std::size_t size) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PageBlock<T>(static_cast<T*>(mapPages(size * sizeof(T))), UnmapPages{size * sizeof(T)});
}

}  // namespace clusterscore
