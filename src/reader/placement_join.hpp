// Walking two sets of sorted placements side by side, as a merge join.
//
// `joinMaps(first, second, shared, upcoming)` visits the reads that both hold, in the order of
// their mixed identifiers, and calls `shared(firstCluster, secondCluster)` for each; it calls
// `upcoming(firstCluster)` with the cluster of the first-set entry `kLookAhead` places ahead
// (within spans that follow on in memory), so that a caller can prefetch what it will look up
// for it. It returns how many reads of `first` the second set lacks. Both sets must be sorted by
// the same mix (reader/placements.hpp), as the reader makes them. Entries are read by a cursor
// specialised for the reader's native 8-byte entries and for packed ones.
//
// `KeyParts(map, parts)` cuts a map's sorted sequence where the mix crosses each of `parts`
// equal ranges of its 32 bits; `joinMapsWithin(first, second, firstParts, secondParts, part,
// shared, upcoming)` joins part `part` alone, as `joinMaps` joins the whole, and returns how
// many of that part's first-map reads the second lacks. The parts split the reads between them,
// so that threads may join them apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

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
    // How many look-aheads' lengths of following spans are found at once.
    static constexpr std::size_t kFoundAhead = 8;

    explicit EntryCursor(const SortedPlacements& map) : EntryCursor(map, 0, 0) {}
    // At entry `entry` of span `spanIndex`, which holds it, or at the end for the spans' count.
    EntryCursor(const SortedPlacements& map, std::size_t spanIndex, std::size_t entry)
        : decoder(map),
          span(map.spans.data() + spanIndex),
          spansEnd(map.spans.data() + map.spans.size()) {
        enterSpan();
        if (!done()) at += entry * entryBytes();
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
        // The spans that follow on are found a few at a time, so that a cursor that starts
        // in the middle of a map does not walk the rest of its spans first; they are found
        // again before the look-ahead runs out, a look-ahead's length ahead of the span's end.
        const std::size_t ahead = kLookAhead * entryBytes();
        if (runLast == nullptr || span > runLast ||
            static_cast<std::size_t>(aheadEnd - end) < ahead) {
            runLast = span;
            aheadEnd = end;
            while (runLast + 1 != spansEnd && runLast[1].data == aheadEnd &&
                   static_cast<std::size_t>(aheadEnd - end) < kFoundAhead * ahead) {
                ++runLast;
                aheadEnd += runLast->size * entryBytes();
            }
        }
    }
};

// The merge itself, from where the cursors stand, up to the end of either map or, `kBounded`,
// to the first key at `below` or above; returns the reads found in both.
template <bool kBounded, typename CursorA, typename CursorB, typename OnShared, typename Upcoming>
std::uint64_t joinCursors(CursorA& a, CursorB& b, std::uint64_t below, OnShared& shared,
                          Upcoming& upcoming) {
    std::uint64_t inBoth = 0;
    while (!a.done() && !b.done()) {
        const std::uint32_t keyA = a.key();
        const std::uint32_t keyB = b.key();
        if constexpr (kBounded) {
            if (keyA >= below || keyB >= below) break;
        }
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
    return inBoth;
}

// Walks the two maps side by side (both are sorted by the same key) and calls `shared(a, b)` for
// every read in both, with its cluster in each file, and `upcoming(a)` with the cluster of the
// first-file entry kLookAhead places ahead (within one span); returns the count of first-file
// reads that the second file lacks.
template <bool kFirstNative, bool kSecondNative, typename OnShared, typename Upcoming>
std::uint64_t joinMapsAs(const SortedPlacements& first, const SortedPlacements& second,
                         OnShared& shared, Upcoming& upcoming) {
    EntryCursor<kFirstNative> a(first);
    EntryCursor<kSecondNative> b(second);
    return first.size - joinCursors<false>(a, b, 0, shared, upcoming);
}

// Where a part's entries start in a map: a span, an entry in it, and the entries before.
struct EntryPlace {
    std::size_t span = 0;
    std::size_t entry = 0;
    std::uint64_t rank = 0;
};

}  // namespace placement_join

class KeyParts {
  public:
    KeyParts(const SortedPlacements& map, std::size_t parts) : parts_(parts), starts_(parts + 1) {
        // The spans that hold entries, each with the entries before it and its last key: the
        // spans end to end are one sorted sequence, so a part's start is found by halving.
        const EntryDecoder decoder(map);
        struct Held {
            std::size_t span;
            std::uint64_t rank;
            std::uint32_t lastKey;
        };
        std::vector<Held> held;
        std::uint64_t rank = 0;
        for (std::size_t i = 0; i < map.spans.size(); ++i) {
            const EntrySpan& span = map.spans[i];
            if (span.size == 0) continue;
            const unsigned char* last = span.data + (span.size - 1) * decoder.entryBytes;
            held.push_back(Held{i, rank, decoder.key(span, last)});
            rank += span.size;
        }
        for (std::size_t p = 0; p <= parts; ++p) {
            const std::uint64_t from = lowestKey(p);
            const auto in = std::partition_point(held.begin(), held.end(),
                                                 [&](const Held& h) { return h.lastKey < from; });
            if (in == held.end()) {
                starts_[p] = placement_join::EntryPlace{map.spans.size(), 0, map.size};
                continue;
            }
            const EntrySpan& span = map.spans[in->span];
            std::size_t low = 0, high = span.size - 1;  // the span's last key is `from` or more
            while (low < high) {
                const std::size_t mid = low + (high - low) / 2;
                if (decoder.key(span, span.data + mid * decoder.entryBytes) < from)
                    low = mid + 1;
                else
                    high = mid;
            }
            starts_[p] = placement_join::EntryPlace{in->span, low, in->rank + low};
        }
    }

    std::size_t parts() const { return parts_; }
    // The keys of part p are [lowestKey(p), lowestKey(p + 1)).
    std::uint64_t lowestKey(std::size_t p) const { return (std::uint64_t{p} << 32) / parts_; }
    const placement_join::EntryPlace& start(std::size_t p) const { return starts_[p]; }
    std::uint64_t entries(std::size_t p) const { return starts_[p + 1].rank - starts_[p].rank; }

  private:
    std::size_t parts_;
    std::vector<placement_join::EntryPlace> starts_;
};

namespace placement_join {

// Calls join(firstNative, secondNative) with std::bool_constant values telling whether each map
// holds the reader's native 8-byte entries, so that each pairing has a cursor of its own.
template <typename Join>
std::uint64_t byEntryWidths(const SortedPlacements& first, const SortedPlacements& second,
                            const Join& join) {
    const bool firstNative = first.entryBytes == 8;
    if (second.entryBytes == 8) {
        return firstNative ? join(std::true_type{}, std::true_type{})
                           : join(std::false_type{}, std::true_type{});
    }
    return firstNative ? join(std::true_type{}, std::false_type{})
                       : join(std::false_type{}, std::false_type{});
}

}  // namespace placement_join

template <typename OnShared, typename Upcoming>
std::uint64_t joinMaps(const SortedPlacements& first, const SortedPlacements& second,
                       OnShared shared, Upcoming upcoming) {
    return placement_join::byEntryWidths(first, second, [&](auto firstNative, auto secondNative) {
        return placement_join::joinMapsAs<decltype(firstNative)::value,
                                          decltype(secondNative)::value>(first, second, shared,
                                                                         upcoming);
    });
}

namespace placement_join {

template <bool kFirstNative, bool kSecondNative, typename OnShared, typename Upcoming>
std::uint64_t joinPartAs(const SortedPlacements& first, const SortedPlacements& second,
                         const KeyParts& firstParts, const KeyParts& secondParts, std::size_t part,
                         OnShared& shared, Upcoming& upcoming) {
    const EntryPlace& fromA = firstParts.start(part);
    const EntryPlace& fromB = secondParts.start(part);
    EntryCursor<kFirstNative> a(first, fromA.span, fromA.entry);
    EntryCursor<kSecondNative> b(second, fromB.span, fromB.entry);
    const std::uint64_t below = firstParts.lowestKey(part + 1);
    return firstParts.entries(part) - joinCursors<true>(a, b, below, shared, upcoming);
}

}  // namespace placement_join

template <typename OnShared, typename Upcoming>
std::uint64_t joinMapsWithin(const SortedPlacements& first, const SortedPlacements& second,
                             const KeyParts& firstParts, const KeyParts& secondParts,
                             std::size_t part, OnShared shared, Upcoming upcoming) {
    return placement_join::byEntryWidths(first, second, [&](auto firstNative, auto secondNative) {
        return placement_join::joinPartAs<decltype(firstNative)::value,
                                          decltype(secondNative)::value>(
            first, second, firstParts, secondParts, part, shared, upcoming);
    });
}

}  // namespace clusterscore
