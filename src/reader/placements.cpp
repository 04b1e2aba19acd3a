#include "reader/placements.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace clusterscore {

namespace {

// The top bits of the mix that each packed span fixes, and the bits left in an entry.
constexpr unsigned kSpanBits = 16;
constexpr unsigned kKeyBits = 32 - kSpanBits;

void storeWord(unsigned char* at, std::uint64_t word, std::size_t bytes = 8) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(at, &word, bytes);
}

// Packs the reader's spans [first, last), whose entries are entries [outFrom, outEnd) of
// `bytes`, and gives the packed spans. Every entry but the last few is written as a whole word,
// the next entry overwriting its upper bytes; the last few, whose words would reach past the
// group's entries, are written in their own bytes, so that groups side by side never write
// each other's.
std::vector<EntrySpan> packGroup(const std::vector<EntrySpan>& in, std::size_t first,
                                 std::size_t last, unsigned char* bytes, std::uint64_t outFrom,
                                 std::uint64_t outEnd, unsigned clusterBits, unsigned entryBytes) {
    unsigned char* out = bytes + outFrom * entryBytes;
    unsigned char* const groupEnd = bytes + outEnd * entryBytes;
    std::vector<EntrySpan> spans;
    for (std::size_t s = first; s < last; ++s) {
        // Entries as the reader writes them: the mix above the cluster, 8 bytes each.
        const unsigned char* from = in[s].data;
        for (std::size_t i = 0; i < in[s].size; ++i, from += 8, out += entryBytes) {
            std::uint64_t entry;
            std::memcpy(&entry, from, sizeof entry);
            const auto key = static_cast<std::uint32_t>(entry >> 32);
            const std::uint32_t keyBase = key >> kKeyBits << kKeyBits;
            if (spans.empty() || spans.back().keyBase != keyBase)
                spans.push_back({out, 0, keyBase});
            const std::uint64_t word =
                std::uint64_t{key - keyBase} << clusterBits | (entry & 0xFFFFFFFFu);
            storeWord(out, word, groupEnd - out >= 8 ? 8 : entryBytes);
            ++spans.back().size;
        }
    }
    return spans;
}

}  // namespace

void packPlacements(SortedPlacements& placements, std::uint32_t clusterCount, std::size_t groups,
                    const RunTasks& runTasks) {
    if (placements.entryBytes != 8) return;
    const unsigned clusterBits =
        clusterCount <= 1 ? 1 : static_cast<unsigned>(std::bit_width(clusterCount - 1u));
    const unsigned entryBytes = (kKeyBits + clusterBits + 7) / 8;
    // Whole words reach 8 bytes from an entry's start: the last one needs a word of room.
    LargeArray<std::uint64_t> storage((placements.size * entryBytes + 7) / 8 + 1);
    auto* const bytes = reinterpret_cast<unsigned char*>(storage.data());
    // Groups of whole spans of about equal entries, each with the entries before it.
    const std::vector<EntrySpan>& in = placements.spans;
    groups = std::max<std::size_t>(1, std::min(groups, in.size()));
    std::vector<std::size_t> firstSpan{0};
    std::vector<std::uint64_t> entriesBefore{0};
    std::uint64_t seen = 0;
    for (std::size_t s = 0; s < in.size(); ++s) {
        seen += in[s].size;
        if (firstSpan.size() < groups && seen * groups >= placements.size * firstSpan.size()) {
            firstSpan.push_back(s + 1);
            entriesBefore.push_back(seen);
        }
    }
    while (firstSpan.size() < groups + 1) {
        firstSpan.push_back(in.size());
        entriesBefore.push_back(seen);
    }
    std::vector<std::vector<EntrySpan>> packed(groups);
    const auto pack = [&](std::size_t g) {
        packed[g] = packGroup(in, firstSpan[g], firstSpan[g + 1], bytes, entriesBefore[g],
                              entriesBefore[g + 1], clusterBits, entryBytes);
    };
    if (runTasks) {
        runTasks(groups, pack);
    } else {
        for (std::size_t g = 0; g < groups; ++g)
            pack(g);
    }
    // A span of one group continues into the next where both hold the same top bits.
    std::vector<EntrySpan> spans;
    for (const std::vector<EntrySpan>& group : packed) {
        for (const EntrySpan& span : group) {
            if (!spans.empty() && spans.back().keyBase == span.keyBase)
                spans.back().size += span.size;
            else
                spans.push_back(span);
        }
    }
    placements.spans = std::move(spans);
    placements.storage.clear();
    placements.storage.push_back(std::move(storage));
    placements.entryBytes = entryBytes;
    placements.clusterBits = clusterBits;
}

}  // namespace clusterscore
