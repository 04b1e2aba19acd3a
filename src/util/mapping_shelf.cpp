/*
 * Serves requests from a list of address and size pairs by linear search, with one mutex guarding
 * the list and its byte total.
 */
#include "util/mapping_shelf.hpp"

#include <new>

namespace clusterscore {

void* MappingShelf::take(std::size_t bytes) {
    const std::lock_guard<std::mutex> guard(lock_);
    for (auto& [memory, size] : mappings_) {
        if (size != bytes) continue;
        void* const found = memory;
        // The last entry fills the gap, so nothing else shifts; the list's order carries no
        // meaning.
        memory = mappings_.back().first;
        size = mappings_.back().second;
        mappings_.pop_back();
        bytes_ -= bytes;
        return found;
    }
    return nullptr;
}

bool MappingShelf::keep(void* memory, std::size_t bytes, std::size_t limit) noexcept {
    const std::lock_guard<std::mutex> guard(lock_);
    if (bytes_ + bytes > limit) return false;
    try {
        mappings_.emplace_back(memory, bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Counted only after the entry is stored, so a failed append leaves the total right.
    bytes_ += bytes;
    return true;
}

}  // namespace clusterscore
