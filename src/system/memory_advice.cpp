#include "system/memory_advice.hpp"

#include <sys/mman.h>

namespace clusterscore {

void adviseHugePages(void* memory, std::size_t bytes) noexcept {
#if CLUSTERSCORE_HAVE_MADV_HUGEPAGE
    ::madvise(memory, bytes, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

void adviseSmallPages(void* memory, std::size_t bytes) noexcept {
#if CLUSTERSCORE_HAVE_MADV_HUGEPAGE
    ::madvise(memory, bytes, MADV_NOHUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

bool releasePages(void* memory, std::size_t bytes) noexcept {
#if CLUSTERSCORE_HAVE_MADV_DONTNEED_FREES
    return ::madvise(memory, bytes, MADV_DONTNEED) == 0;
#else
    // The new mapping replaces the old one's pages, which are freed, in one step.
    return ::mmap(memory, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                  -1, 0) != MAP_FAILED;
#endif
}

}  // namespace clusterscore
