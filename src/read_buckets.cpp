#include "read_buckets.hpp"

#include "radix_sort.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace clusterscore {

namespace {

constexpr std::uint64_t keyOf(std::uint64_t entry) { return entry >> 32; }

// Keeps, in place, the first entry of every run of equal keys; returns how many were kept.
std::size_t keepFirsts(std::uint64_t* sorted, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept == 0 || keyOf(sorted[kept - 1]) != keyOf(sorted[i])) sorted[kept++] = sorted[i];
    }
    return kept;
}

}  // namespace

ReadBuckets::ReadBuckets()
    : tail_(kBuckets, nullptr), limit_(kBuckets, nullptr), buckets_(kBuckets) {}

std::size_t ReadBuckets::sizeOf(std::size_t bucket) const {
    const Bucket& state = buckets_[bucket];
    if (state.chunks.empty()) return 0;
    return state.inFullChunks + static_cast<std::size_t>(tail_[bucket] - state.chunks.back().data);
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
            state.thinAt = std::max(kFirstThinning, 2 * sizeOf(bucket));
            if (tail_[bucket] != limit_[bucket]) return;
        }
        state.inFullChunks += state.chunks.back().capacity;
    }
    const int sizeClass = std::min(static_cast<int>(state.chunks.size()), kChunkClasses - 1);
    const Chunk chunk{takeChunk(sizeClass), chunkSize(sizeClass)};
    state.chunks.push_back(chunk);
    tail_[bucket] = chunk.data;
    limit_[bucket] = chunk.data + chunk.capacity;
}

void ReadBuckets::sortAndThin(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    const std::size_t n = sizeOf(bucket);
    if (sorted_.size() < n) {
        sorted_.resize(n);
        scratch_.resize(n);
    }
    std::size_t gathered = 0;
    for (const Chunk& chunk : state.chunks) {
        const std::size_t take = std::min(chunk.capacity, n - gathered);
        std::memcpy(sorted_.data() + gathered, chunk.data, take * sizeof(std::uint64_t));
        gathered += take;
    }
    // Stable, so entries of one identifier stay in file order.
    radixSortBits(sorted_.data(), scratch_.data(), n, 32, 32 + kBucketShift);
    const std::size_t kept = keepFirsts(sorted_.data(), n);

    // Write back over the bucket's chunks, which are filled in order.
    std::size_t written = 0;
    std::size_t used = 0;
    state.inFullChunks = 0;
    while (written < kept || used == 0) {
        const Chunk& chunk = state.chunks[used++];
        const std::size_t take = std::min(chunk.capacity, kept - written);
        std::memcpy(chunk.data, sorted_.data() + written, take * sizeof(std::uint64_t));
        written += take;
        if (written < kept) state.inFullChunks += chunk.capacity;
        tail_[bucket] = chunk.data + take;
        limit_[bucket] = chunk.data + chunk.capacity;
    }
    for (std::size_t c = used; c < state.chunks.size(); ++c) {
        const int sizeClass = std::min(static_cast<int>(c), kChunkClasses - 1);
        freeChunks_[sizeClass].push_back(state.chunks[c].data);
    }
    state.chunks.resize(used);
}

ReadClusterMap ReadBuckets::finish() {
    ReadClusterMap map;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (buckets_[b].chunks.empty()) continue;
        sortAndThin(b);
        const Bucket& state = buckets_[b];
        const std::size_t size = sizeOf(b);
        std::size_t left = size;
        for (const Chunk& chunk : state.chunks) {
            const std::size_t take = std::min(chunk.capacity, left);
            map.spans.push_back({chunk.data, take});
            left -= take;
        }
        map.size += size;
    }
    map.storage = std::move(slabs_);
    sorted_ = {};
    scratch_ = {};
    return map;
}

}  // namespace clusterscore
