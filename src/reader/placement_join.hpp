// Walking two sets of sorted placements side by side, as a merge join.
//
// `joinMaps(first, second, shared, upcoming)` visits the reads that both hold, in the order of
// their mixed identifiers, and calls `shared(firstCluster, secondCluster)` for each; it calls
// `upcoming(firstCluster)` with the cluster of the first-set entry `kLookAhead` places ahead
// (within spans that follow on in memory), so that a caller can prefetch what it will look up
// for it. It returns how many reads of `first` the second set lacks. Both sets must be sorted by
// the same mix (reader/placements.hpp), as the reader makes them. Entries are read by a cursor
// specialised for the reader's native 8-byte entries and for packed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/placements.hpp"

namespace clusterscore {

// How far ahead in the first map `joinMaps` announces clusters, so that what the caller looks up
// for them is on its way from memory when their turn comes.
constexpr std::size_t kLookAhead = 32;

namespace placement_join {

// Reads a map's entries in order across its spans. `kNative` cursors read the reader's own
// 8-byte entries, with the shift and width fixed at compile time.
template <bool kNative>
struct EntryCursor {
    EntryDecoder decoder;
    const EntrySpan* span;
    const EntrySpan* spansEnd;
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    // The end of the spans that follow on from this one in memory, as packed ones do: entries
    // up to there can be looked ahead at.
    const unsigned char* aheadEnd = nullptr;
    const EntrySpan* runLast = nullptr;  // the last span that ends before aheadEnd

    explicit EntryCursor(const SortedPlacements& map)
        : decoder(map), span(map.spans.data()), spansEnd(map.spans.data() + map.spans.size()) {
        enterSpan();
    }
    static std::uint64_t nativeWord(const unsigned char* entry) {
        std::uint64_t word;
        std::memcpy(&word, entry, sizeof word);
        return word;
    }
    std::size_t entryBytes() const {
        if constexpr (kNative) return 8;
        return decoder.entryBytes;
    }
    std::uint32_t clusterAt(const unsigned char* entry) const {
        if constexpr (kNative) return static_cast<std::uint32_t>(nativeWord(entry));
        return decoder.cluster(entry);
    }

    bool done() const { return at == end; }
    std::uint32_t key() const {
        if constexpr (kNative) return static_cast<std::uint32_t>(nativeWord(at) >> 32);
        return decoder.key(*span, at);
    }
    std::uint32_t cluster() const { return clusterAt(at); }
    // The cluster `ahead` entries on, if it is at hand.
    bool hasAhead(std::size_t ahead) const {
        return static_cast<std::size_t>(aheadEnd - at) > ahead * entryBytes();
    }
    std::uint32_t clusterAhead(std::size_t ahead) const {
        return clusterAt(at + ahead * entryBytes());
    }
    void next() {
        at += entryBytes();
        if (at == end) {
            ++span;
            enterSpan();
        }
    }
    void enterSpan() {
        while (span != spansEnd && span->size == 0)
            ++span;
        if (span == spansEnd) return;
        at = span->data;
        end = at + span->size * entryBytes();
        if (runLast == nullptr || span > runLast) {
            runLast = span;
            aheadEnd = end;
            while (runLast + 1 != spansEnd && runLast[1].data == aheadEnd) {
                ++runLast;
                aheadEnd += runLast->size * entryBytes();
            }
        }
    }
};

// Walks the two maps side by side (both are sorted by the same key) and calls `shared(a, b)` for
// every read in both, with its cluster in each file, and `upcoming(a)` with the cluster of the
// first-file entry kLookAhead places ahead (within one span); returns the count of first-file
// reads that the second file lacks.
template <bool kFirstNative, bool kSecondNative, typename OnShared, typename Upcoming>
std::uint64_t joinMapsAs(const SortedPlacements& first, const SortedPlacements& second,
                         OnShared& shared, Upcoming& upcoming) {
    EntryCursor<kFirstNative> a(first);
    EntryCursor<kSecondNative> b(second);
    std::uint64_t inBoth = 0;
    while (!a.done() && !b.done()) {
        const std::uint32_t keyA = a.key();
        const std::uint32_t keyB = b.key();
        if (keyA == keyB) {
            if (a.hasAhead(kLookAhead)) upcoming(a.clusterAhead(kLookAhead));
            shared(a.cluster(), b.cluster());
            ++inBoth;
            a.next();
            b.next();
        } else if (keyA < keyB) {
            a.next();
        } else {
            b.next();
        }
    }
    return first.size - inBoth;
}

}  // namespace placement_join

template <typename OnShared, typename Upcoming>
std::uint64_t joinMaps(const SortedPlacements& first, const SortedPlacements& second,
                       OnShared shared, Upcoming upcoming) {
    const bool firstNative = first.entryBytes == 8;
    if (second.entryBytes == 8) {
        return firstNative
                   ? placement_join::joinMapsAs<true, true>(first, second, shared, upcoming)
                   : placement_join::joinMapsAs<false, true>(first, second, shared, upcoming);
    }
    return firstNative ? placement_join::joinMapsAs<true, false>(first, second, shared, upcoming)
                       : placement_join::joinMapsAs<false, false>(first, second, shared, upcoming);
}

}  // namespace clusterscore
