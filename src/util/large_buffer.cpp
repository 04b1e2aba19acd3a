#include "util/large_buffer.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "system/memory_advice.hpp"
#include "util/address_sanitizer.hpp"
#include "util/mapping_shelf.hpp"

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
MappingShelf& kept() {
    static MappingShelf* const mappings = new MappingShelf;  // never destroyed: safe at exit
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
    if (void* const reused = kept().take(bytes)) {
        if (zeroed) std::memset(reused, 0, bytes);
        return reused;
    }
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    adviseHugePages(memory, bytes);  // without it, plain pages serve
    return memory;  // zero already: the kernel gives fresh pages zeroed, as they are touched
}

void releaseLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!mapsDirectly(bytes)) {
        ::operator delete(memory, alignmentOf(bytes));
        return;
    }
    if (!kept().keep(memory, bytes, kKeepAtMost)) ::munmap(memory, bytes);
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
