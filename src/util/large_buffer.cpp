#include "util/large_buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace clusterscore {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapDirectly = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapDirectly = false;
#else
constexpr bool kMapDirectly = true;
#endif
#else
constexpr bool kMapDirectly = true;
#endif

// Below this the ordinary allocator does as well, and a huge page would mostly be wasted.
constexpr std::size_t kMapFrom = std::size_t{1} << 21;

constexpr std::align_val_t kPageAlignment{4096};

bool mapsDirectly(std::size_t bytes) {
    return kMapDirectly && bytes >= kMapFrom;
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!mapsDirectly(bytes)) return ::operator new(bytes, kPageAlignment);
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: without it, plain pages serve
    return memory;
}

void releaseLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!mapsDirectly(bytes)) {
        ::operator delete(memory, kPageAlignment);
        return;
    }
    ::munmap(memory, bytes);
}

}  // namespace clusterscore
