// Sorted (read, first cluster) placements: what the reader builds for each cluster file.
//
// Each entry is (mix << 32 | cluster), where the mix is a bijection of the read identifier
// (`mixRead`). The entries are sorted by mix and stored as spans that, laid end to end, form one
// sorted sequence with each identifier once. Sorting by the mix instead of the identifier spreads
// dense and scattered identifiers alike over the radix buckets the reader sorts in, and two
// sequences sorted the same way are joined by one linear merge. The spans point into `storage`,
// which owns their memory; moving a `SortedPlacements` keeps them valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/large_buffer.hpp"

namespace clusterscore {

struct EntrySpan {
    const std::uint64_t* data;
    std::size_t size;
};

struct SortedPlacements {
    std::vector<EntrySpan> spans;
    std::vector<LargeArray<std::uint64_t>> storage;  // the memory the spans point into
    std::size_t size = 0;                            // entries in all spans
};

// A bijection of the 32-bit identifiers (multiplication by an odd constant) and its inverse.
constexpr std::uint32_t kReadMix = 0x9E3779B1u;
constexpr std::uint32_t kReadUnmix = 0x0E8B2F51u;  // kReadMix * kReadUnmix == 1 (mod 2^32)
static_assert(kReadMix * kReadUnmix == 1u);
constexpr std::uint32_t mixRead(std::uint32_t read) {
    return read * kReadMix;
}
constexpr std::uint32_t unmixRead(std::uint32_t mixed) {
    return mixed * kReadUnmix;
}
constexpr std::uint32_t entryRead(std::uint64_t entry) {
    return unmixRead(static_cast<std::uint32_t>(entry >> 32));
}
constexpr std::uint32_t entryCluster(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry);
}

// Calls `visit(read, cluster)` for every entry, in the sequence's order.
template <typename Visit>
void forEachPlacement(const SortedPlacements& placements, Visit visit) {
    for (const EntrySpan& span : placements.spans) {
        for (std::size_t i = 0; i < span.size; ++i) {
            visit(entryRead(span.data[i]), entryCluster(span.data[i]));
        }
    }
}

}  // namespace clusterscore
