#include "util/page_block.hpp"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "util/address_sanitizer.hpp"

namespace clusterscore {

namespace {

constexpr bool kMapped = !kAddressSanitized;

// Mappings whose pages were given back, kept for the next block of their size: unmapping and
// mapping again take the process's lock on its address space, which every thread's page faults
// then wait for, where giving the pages back does not.
struct EmptiedMappings {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> mappings;
};
EmptiedMappings& emptied() {
    static EmptiedMappings* const mappings = new EmptiedMappings;  // never destroyed: safe at exit
    return *mappings;
}

}  // namespace

void* mapPages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!kMapped) return ::operator new(bytes);
    {
        EmptiedMappings& cache = emptied();
        const std::lock_guard<std::mutex> guard(cache.lock);
        for (auto& [memory, size] : cache.mappings) {
            if (size != bytes) continue;
            void* const reused = memory;
            memory = cache.mappings.back().first;
            size = cache.mappings.back().second;
            cache.mappings.pop_back();
            return reused;
        }
    }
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
    // The pages are free at once either way; the mapping stays for the next block.
    if (::madvise(memory, bytes, MADV_DONTNEED) == 0) {
        EmptiedMappings& cache = emptied();
        try {
            const std::lock_guard<std::mutex> guard(cache.lock);
            cache.mappings.emplace_back(memory, bytes);
            return;
        } catch (...) {  // no room to note it: unmapped instead
        }
    }
    ::munmap(memory, bytes);
}

}  // namespace clusterscore
