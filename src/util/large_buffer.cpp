#include "util/large_buffer.hpp"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "util/address_sanitizer.hpp"

namespace clusterscore {

namespace {

constexpr bool kMapDirectly = !kAddressSanitized;

// Below this the ordinary allocator does as well, and a huge page would mostly be wasted.
constexpr std::size_t kMapFrom = std::size_t{1} << 21;

constexpr std::align_val_t kPageAlignment{4096};
// Arrays smaller than a page start on a cache line: page-aligning them would cost a page each.
constexpr std::align_val_t kLineAlignment{64};

std::align_val_t alignmentOf(std::size_t bytes) {
    return bytes >= 4096 ? kPageAlignment : kLineAlignment;
}

bool mapsDirectly(std::size_t bytes) {
    return kMapDirectly && bytes >= kMapFrom;
}

// Released mappings kept for the next request of their size, so that one reader's slabs serve
// the next instead of the kernel finding, zeroing and faulting in fresh huge pages.
constexpr std::size_t kKeepAtMost = std::size_t{1} << 30;
struct KeptMappings {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> mappings;
    std::size_t bytes = 0;
};
KeptMappings& kept() {
    static KeptMappings* const mappings = new KeptMappings;  // never destroyed: safe at exit
    return *mappings;
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
    return allocateLarge(bytes, false);
}

void* allocateLarge(std::size_t bytes, bool zeroed) {
    if (bytes == 0) return nullptr;
    if (!mapsDirectly(bytes)) {
        void* const memory = ::operator new(bytes, alignmentOf(bytes));
        if (zeroed) std::memset(memory, 0, bytes);
        return memory;
    }
    {
        KeptMappings& cache = kept();
        const std::lock_guard<std::mutex> guard(cache.lock);
        for (auto& [memory, size] : cache.mappings) {
            if (size != bytes) continue;
            void* const reused = memory;
            memory = cache.mappings.back().first;
            size = cache.mappings.back().second;
            cache.mappings.pop_back();
            cache.bytes -= bytes;
            if (zeroed) std::memset(reused, 0, bytes);
            return reused;
        }
    }
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: without it, plain pages serve
    return memory;  // zero already: the kernel gives fresh pages zeroed, as they are touched
}

void releaseLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!mapsDirectly(bytes)) {
        ::operator delete(memory, alignmentOf(bytes));
        return;
    }
    KeptMappings& cache = kept();
    {
        const std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.bytes + bytes <= kKeepAtMost) {
            try {
                cache.mappings.emplace_back(memory, bytes);
                cache.bytes += bytes;
                return;
            } catch (const std::bad_alloc&) {
                // Not kept, then: given back below.
            }
        }
    }
    ::munmap(memory, bytes);
}

void discardLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!mapsDirectly(bytes)) {
        ::operator delete(memory, alignmentOf(bytes));
        return;
    }
    ::munmap(memory, bytes);
}

}  // namespace clusterscore
