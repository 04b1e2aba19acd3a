// Sorted (read, first cluster) placements: what the reader builds for each cluster file.
//
// Each entry holds the mix of a read identifier (`mixRead`, a bijection) and the read's
// cluster. The entries are sorted by mix and stored as spans that, laid end to end, form one
// sorted sequence with each identifier once. Sorting by the mix instead of the identifier spreads
// dense and scattered identifiers alike over the radix buckets the reader sorts in, and two
// sequences sorted the same way are joined by one linear merge. The spans point into `storage`,
// which owns their memory; moving a `SortedPlacements` keeps them valid.
//
// An entry is a word of `entryBytes` bytes: the mix's bits below what its span's `keyBase`
// fixes, shifted above a `clusterBits`-bit cluster. The reader hands out native 8-byte words
// (the whole mix above a 32-bit cluster, `keyBase` 0). `packPlacements` rewrites them in
// spans that each fix the top 16 bits of the mix, in as few bytes as the 16 bits left and the
// cluster count need (3 to 6 bytes, little-endian: 4 for up to 65,536 clusters), for placements
// that are held while the next file is read. Storage always has 8 readable bytes from any entry's
// start.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "util/large_buffer.hpp"

namespace clusterscore {

struct EntrySpan {
    const unsigned char* data;
    std::size_t size;
    std::uint32_t keyBase;  // the bits of the mix that all entries of the span share
};

struct SortedPlacements {
    std::vector<EntrySpan> spans;
    std::vector<LargeArray<std::uint64_t>> storage;  // the memory the spans point into
    std::size_t size = 0;                            // entries in all spans
    unsigned entryBytes = 8;
    unsigned clusterBits = 32;
};

// Calls task(i) for every i in [0, count), possibly side by side; empty, the tasks run in turn.
using RunTasks =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

// Rewrites `placements`, whose cluster indices are all below `clusterCount`, in packed entries
// (see above); placements packed already stay as they are. The spans are packed in `groups`
// groups of about equal size, as the tasks of `runTasks`, with the same result as in one.
void packPlacements(SortedPlacements& placements, std::uint32_t clusterCount,
                    std::size_t groups = 1, const RunTasks& runTasks = {});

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

// Reads the entries of one format: `key` is the mix, `cluster` the cluster index.
struct EntryDecoder {
    std::uint64_t entryMask;
    std::uint64_t clusterMask;
    unsigned clusterBits;
    unsigned entryBytes;

    explicit EntryDecoder(const SortedPlacements& placements)
        : entryMask(placements.entryBytes >= 8
                        ? ~std::uint64_t{0}
                        : (std::uint64_t{1} << (8 * placements.entryBytes)) - 1),
          clusterMask((std::uint64_t{1} << placements.clusterBits) - 1),
          clusterBits(placements.clusterBits),
          entryBytes(placements.entryBytes) {}

    std::uint64_t word(const unsigned char* entry) const {
        std::uint64_t word;
        std::memcpy(&word, entry, sizeof word);
        // Packed entries are little-endian; the reader's 8-byte ones are native words.
        if constexpr (std::endian::native == std::endian::big) {
            if (entryBytes != 8) word = __builtin_bswap64(word);
        }
        return word & entryMask;
    }
    std::uint32_t key(const EntrySpan& span, const unsigned char* entry) const {
        return span.keyBase | static_cast<std::uint32_t>(word(entry) >> clusterBits);
    }
    std::uint32_t cluster(const unsigned char* entry) const {
        return static_cast<std::uint32_t>(word(entry) & clusterMask);
    }
};

// Calls `visit(read, cluster)` for every entry, in the sequence's order.
template <typename Visit>
void forEachPlacement(const SortedPlacements& placements, Visit visit) {
    const EntryDecoder decoder(placements);
    for (const EntrySpan& span : placements.spans) {
        const unsigned char* entry = span.data;
        for (std::size_t i = 0; i < span.size; ++i, entry += decoder.entryBytes) {
            visit(unmixRead(decoder.key(span, entry)), decoder.cluster(entry));
        }
    }
}

}  // namespace clusterscore
