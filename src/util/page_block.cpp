#include "util/page_block.hpp"

#include <sys/mman.h>

#include <new>

#include "util/address_sanitizer.hpp"

namespace clusterscore {

namespace {

constexpr bool kMapped = !kAddressSanitized;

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
