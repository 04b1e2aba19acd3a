#include "util/page_block.hpp"

#include <sys/mman.h>

#include <new>

#include "system/memory_advice.hpp"
#include "util/address_sanitizer.hpp"
#include "util/mapping_shelf.hpp"

namespace clusterscore {

namespace {

constexpr bool kMapped = !kAddressSanitized;

// Mappings whose pages were given back, kept for the next block of their size (see the header
// for why); only their addresses are kept.
constexpr std::size_t kKeepAtMost = std::size_t{1} << 40;
MappingShelf& emptied() {
    static MappingShelf* const mappings = new MappingShelf;  // never destroyed: safe at exit
    return *mappings;
}

}  // namespace

void* mapPages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!kMapped) return ::operator new(bytes);
    if (void* const reused = emptied().take(bytes)) return reused;
    void* const memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    adviseSmallPages(memory, bytes);  // where huge pages are the default
    return memory;
}

void unmapPages(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!kMapped) {
        ::operator delete(memory);
        return;
    }
    // The pages are free at once either way; the mapping stays for the next block.
    if (releasePages(memory, bytes) && emptied().keep(memory, bytes, kKeepAtMost)) return;
    ::munmap(memory, bytes);
}

}  // namespace clusterscore
