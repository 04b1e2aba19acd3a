#include "util/page_block.hpp"

#include <sys/mman.h>

#include <new>

namespace clusterscore {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif
#else
constexpr bool kMapped = true;
#endif

}  // namespace

void* mapPages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!kMapped) return ::operator new(bytes);
    void* const memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_NOHUGEPAGE);  // advice only, where huge pages are the default
    return memory;
}

void unmapPages(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!kMapped) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, bytes);
}

}  // namespace clusterscore
