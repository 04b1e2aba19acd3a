#include "reader/placements.hpp"

#include <bit>
#include <cstring>
#include <utility>

namespace clusterscore {

namespace {

// The top bits of the mix that each packed span fixes, and the bits left in an entry.
constexpr unsigned kSpanBits = 16;
constexpr unsigned kKeyBits = 32 - kSpanBits;

void storeWord(unsigned char* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

}  // namespace

void packPlacements(SortedPlacements& placements, std::uint32_t clusterCount) {
    if (placements.entryBytes != 8) return;
    const unsigned clusterBits =
        clusterCount <= 1 ? 1 : static_cast<unsigned>(std::bit_width(clusterCount - 1u));
    const unsigned entryBytes = (kKeyBits + clusterBits + 7) / 8;
    // Every entry is written as a whole word, the next entry overwriting its upper bytes: the
    // last one needs a word of room.
    LargeArray<std::uint64_t> storage((placements.size * entryBytes + 7) / 8 + 1);
    auto* const bytes = reinterpret_cast<unsigned char*>(storage.data());
    std::vector<EntrySpan> spans;
    unsigned char* out = bytes;
    for (const EntrySpan& span : placements.spans) {
        // Entries as the reader writes them: the mix above the cluster, 8 bytes each.
        const unsigned char* in = span.data;
        for (std::size_t i = 0; i < span.size; ++i, in += 8, out += entryBytes) {
            std::uint64_t entry;
            std::memcpy(&entry, in, sizeof entry);
            const auto key = static_cast<std::uint32_t>(entry >> 32);
            const std::uint32_t keyBase = key >> kKeyBits << kKeyBits;
            if (spans.empty() || spans.back().keyBase != keyBase)
                spans.push_back({out, 0, keyBase});
            storeWord(out, std::uint64_t{key - keyBase} << clusterBits | (entry & 0xFFFFFFFFu));
            ++spans.back().size;
        }
    }
    placements.spans = std::move(spans);
    placements.storage.clear();
    placements.storage.push_back(std::move(storage));
    placements.entryBytes = entryBytes;
    placements.clusterBits = clusterBits;
}

}  // namespace clusterscore
