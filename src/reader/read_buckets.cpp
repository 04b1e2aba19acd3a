#include "reader/read_buckets.hpp"

#include "util/streamed_cache_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace clusterscore {

namespace {

constexpr std::uint64_t keyOf(std::uint64_t entry) {
    return entry >> 32;
}

// Below the bucket bits the mix has 24 bits left, sorted as two radix digits of 12 bits.
constexpr int kDigitBits = 12;
constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
static_assert(2 * kDigitBits == ReadBuckets::kBucketShift);
constexpr std::size_t kFewEntries = 48;  // sorted by insertion, without the radix passes

// A stable insertion sort of a few entries by their keys, the upper 32 bits.
void sortFewByKey(std::uint64_t* entries, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint64_t entry = entries[i];
        std::size_t j = i;
        for (; j > 0 && (entries[j - 1] >> 32) > (entry >> 32); --j)
            entries[j] = entries[j - 1];
        entries[j] = entry;
    }
}

template <int Shift>
void radixPass(const std::uint64_t* from, std::uint64_t* to, std::size_t n,
               std::array<std::uint32_t, kDigitValues>& start) {
    std::uint32_t sum = 0;
    for (std::uint32_t& slot : start)
        sum += std::exchange(slot, sum);
    for (std::size_t i = 0; i < n; ++i) {
        to[start[(from[i] >> Shift) & (kDigitValues - 1)]++] = from[i];
    }
}

// Calls `visit` on the entries [from, to) of a bucket's chunks, in order.
template <typename Visit>
void visitEntries(const std::vector<ReadBuckets::Chunk>& chunks, std::size_t from, std::size_t to,
                  Visit visit) {
    std::size_t start = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const ReadBuckets::Chunk& chunk = chunks[c];
        if (start >= to) break;
        // The chunks lie apart in memory: start the next one's first lines coming while this
        // one is read, where the hardware's prefetcher would wait for a few misses.
        if (c + 1 < chunks.size()) {
            for (std::size_t line = 0; line < 16; ++line)
                __builtin_prefetch(chunks[c + 1].data + 8 * line);
        }
        const std::size_t begin = std::max(from, start);
        const std::size_t end = std::min(to, start + chunk.capacity);
        for (std::size_t i = begin; i < end; ++i)
            visit(chunk.data[i - start]);
        start += chunk.capacity;
    }
}

}  // namespace

ReadBuckets::ReadBuckets(std::size_t firstThinning, std::size_t firstThinningOfAll)
    : staging_(kBuckets),
      staged_(kBuckets, 0),
      buckets_(kBuckets),
      firstThinning_(firstThinning),
      firstThinningOfAll_(firstThinningOfAll),
      thinAllAt_(firstThinningOfAll) {
    for (Bucket& bucket : buckets_)
        bucket.thinAt = firstThinning;
}

std::size_t ReadBuckets::sizeOf(std::size_t bucket) const {
    const Bucket& state = buckets_[bucket];
    if (state.chunks.empty()) return 0;
    return state.inFullChunks + static_cast<std::size_t>(state.tail - state.chunks.back().data);
}

std::uint64_t* ReadBuckets::takeChunk(int sizeClass) {
    auto& reusable = freeChunks_[sizeClass];
    if (!reusable.empty()) {
        std::uint64_t* chunk = reusable.back();
        reusable.pop_back();
        return chunk;
    }
    const std::size_t size = chunkSize(sizeClass);
    if (slabUsed_ + size > kSlabEntries) {
        slabs_.emplace_back(kSlabEntries);
        slabUsed_ = 0;
    }
    std::uint64_t* chunk = slabs_.back().data() + slabUsed_;
    slabUsed_ += size;
    return chunk;
}

void ReadBuckets::newChunk(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    if (!state.chunks.empty()) {
        if (sizeOf(bucket) >= state.thinAt) {
            sortAndThin(bucket);
            if (state.tail != state.limit) return;
        }
        if (held_ >= thinAllAt_) {
            // The buckets split the identifiers at random, so this one tells how much thinning
            // them all would gain: only when at least half its new entries were repeats.
            const std::size_t fresh = sizeOf(bucket) - state.settled;
            const std::size_t before = sizeOf(bucket);
            sortAndThin(bucket);
            if (2 * (before - sizeOf(bucket)) >= fresh) {
                for (std::size_t b = 0; b < kBuckets; ++b) {
                    if (b != bucket && !buckets_[b].chunks.empty()) sortAndThin(b);
                }
                thinAllAt_ = std::max(firstThinningOfAll_, 4 * held_);
            } else {
                thinAllAt_ = 2 * held_;
            }
            if (state.tail != state.limit) return;
        }
        state.inFullChunks += state.chunks.back().capacity;
    }
    const int sizeClass = std::min(static_cast<int>(state.chunks.size()), kChunkClasses - 1);
    const Chunk chunk{takeChunk(sizeClass), chunkSize(sizeClass)};
    state.chunks.push_back(chunk);
    state.tail = chunk.data;
    state.limit = chunk.data + chunk.capacity;
}

void ReadBuckets::moveStaged(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    const std::uint64_t* from = staging_[bucket].entries;
    std::size_t left = staged_[bucket];
    staged_[bucket] = 0;
    if (state.limit - state.tail >= static_cast<std::ptrdiff_t>(kStagedEntries) &&
        left == kStagedEntries) {
        // A whole line to a line boundary (the usual case: chunks start on one and fill a line
        // at a time) bypasses the cache; the bucket is read again only when it is sorted.
        if (reinterpret_cast<std::uintptr_t>(state.tail) % sizeof(Staging) == 0) {
            streamLine(state.tail, from);
        } else {
            std::memcpy(state.tail, from, sizeof(Staging));
        }
        state.tail += kStagedEntries;
        held_ += kStagedEntries;
        return;
    }
    while (left != 0) {
        if (state.tail == state.limit) newChunk(bucket);
        const auto take = std::min(left, static_cast<std::size_t>(state.limit - state.tail));
        std::memcpy(state.tail, from, take * sizeof(std::uint64_t));
        state.tail += take;
        held_ += take;
        from += take;
        left -= take;
    }
}

void ReadBuckets::sortAndThin(std::size_t bucket) {
    streamFence();
    const std::size_t n = sizeOf(bucket);
    if (sorted_.size() < n) {
        sorted_.resize(n);
        scratch_.resize(n);
    }
    Freed freed;
    held_ -= thin(bucket, sorted_.data(), scratch_.data(), freed);
    for (const auto& [sizeClass, chunk] : freed)
        freeChunks_[sizeClass].push_back(chunk);
}

std::size_t ReadBuckets::thin(std::size_t bucket, std::uint64_t* const sorted,
                              std::uint64_t* const scratch, Freed& freed) {
    Bucket& state = buckets_[bucket];
    const std::size_t n = sizeOf(bucket);
    const std::size_t settled = state.settled;
    const std::size_t fresh = n - settled;
    // The entries since the last thinning, sorted into sorted[0, fresh) by a stable sort on
    // the key, so that entries of one identifier stay in file order: two radix passes, the
    // first reading straight from the chunks; few entries by insertion.
    if (fresh <= kFewEntries) {
        std::size_t at = 0;
        visitEntries(state.chunks, settled, n, [&](std::uint64_t entry) { sorted[at++] = entry; });
        sortFewByKey(sorted, fresh);
    } else {
        std::array<std::uint32_t, kDigitValues> low{};
        std::array<std::uint32_t, kDigitValues> high{};
        visitEntries(state.chunks, settled, n, [&](std::uint64_t entry) {
            ++low[(entry >> 32) & (kDigitValues - 1)];
            ++high[(entry >> (32 + kDigitBits)) & (kDigitValues - 1)];
        });
        std::uint32_t sum = 0;
        for (std::uint32_t& slot : low)
            sum += std::exchange(slot, sum);
        visitEntries(state.chunks, settled, n, [&](std::uint64_t entry) {
            scratch[low[(entry >> 32) & (kDigitValues - 1)]++] = entry;
        });
        radixPass<32 + kDigitBits>(scratch, sorted, fresh, high);
    }
    // The entries kept by the last thinning, already in order and one per identifier, are
    // earlier occurrences than any fresh entry.
    std::uint64_t* const earlier = scratch;
    {
        std::size_t at = 0;
        visitEntries(state.chunks, 0, settled, [&](std::uint64_t entry) { earlier[at++] = entry; });
    }

    // Merge both, keeping the first entry of each identifier, back over the bucket's chunks.
    std::size_t kept = 0;
    std::size_t chunk = 0;
    std::size_t inChunk = 0;
    std::uint64_t lastKey = 0;
    const auto keep = [&](std::uint64_t entry) {
        if (kept != 0 && keyOf(entry) == lastKey) return;
        lastKey = keyOf(entry);
        if (inChunk == state.chunks[chunk].capacity) {
            ++chunk;
            inChunk = 0;
        }
        state.chunks[chunk].data[inChunk++] = entry;
        ++kept;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < settled) {
        if (i < fresh && keyOf(sorted[i]) < keyOf(earlier[j])) {
            keep(sorted[i++]);
        } else {
            keep(earlier[j++]);
        }
    }
    while (i < fresh)
        keep(sorted[i++]);

    const std::size_t used = chunk + 1;
    state.inFullChunks = kept - inChunk;
    state.tail = state.chunks[chunk].data + inChunk;
    state.limit = state.chunks[chunk].data + state.chunks[chunk].capacity;
    for (std::size_t c = used; c < state.chunks.size(); ++c) {
        const int sizeClass = std::min(static_cast<int>(c), kChunkClasses - 1);
        freed.emplace_back(sizeClass, state.chunks[c].data);
    }
    state.chunks.resize(used);
    state.settled = kept;
    state.thinAt = std::max(firstThinning_, 2 * kept);
    return n - kept;
}

SortedPlacements ReadBuckets::finish(const RunTasks& runTasks) {
    if (!runTasks) {
        for (std::size_t b = 0; b < kBuckets; ++b) {
            moveStaged(b);
            if (!buckets_[b].chunks.empty()) sortAndThin(b);
        }
    } else {
        // Each bucket is sorted and thinned on its own, with buffers of its own; what the
        // buckets free is only counted, as nothing is added after.
        for (std::size_t b = 0; b < kBuckets; ++b)
            moveStaged(b);
        streamFence();
        std::array<std::size_t, kBuckets> dropped{};
        runTasks(kBuckets, [&](std::size_t b) {
            if (buckets_[b].chunks.empty()) return;
            const std::size_t n = sizeOf(b);
            const std::unique_ptr<std::uint64_t[]> sorted(new std::uint64_t[n]);
            const std::unique_ptr<std::uint64_t[]> scratch(new std::uint64_t[n]);
            Freed freed;
            dropped[b] = thin(b, sorted.get(), scratch.get(), freed);
        });
        for (const std::size_t entries : dropped)
            held_ -= entries;
    }
    SortedPlacements map;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (buckets_[b].chunks.empty()) continue;
        const Bucket& state = buckets_[b];
        const std::size_t size = sizeOf(b);
        std::size_t left = size;
        for (const Chunk& chunk : state.chunks) {
            const std::size_t take = std::min(chunk.capacity, left);
            map.spans.push_back({reinterpret_cast<const unsigned char*>(chunk.data), take, 0});
            left -= take;
        }
        map.size += size;
    }
    sorted_ = {};
    scratch_ = {};
    // After heavy thinning most of the slabs hold nothing the map needs: move the entries to
    // storage of their own size and give the slabs back.
    if (map.size < slabs_.size() * kSlabEntries / 4) {
        LargeArray<std::uint64_t> compact(map.size);
        std::size_t at = 0;
        for (EntrySpan& span : map.spans) {
            std::memcpy(compact.data() + at, span.data, span.size * sizeof(std::uint64_t));
            span.data = reinterpret_cast<const unsigned char*>(compact.data() + at);
            at += span.size;
        }
        slabs_.clear();
        map.storage.push_back(std::move(compact));
    } else {
        map.storage = std::move(slabs_);
    }
    return map;
}

}  // namespace clusterscore
