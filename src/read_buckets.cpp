#include "read_buckets.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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
constexpr std::size_t kInsertionSortMax = 48;

void insertionSort(std::uint64_t* data, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t entry = data[i];
        std::size_t j = i;
        for (; j > 0 && keyOf(data[j - 1]) > keyOf(entry); --j)
            data[j] = data[j - 1];
        data[j] = entry;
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

// Keeps, in place, the first entry of every run of equal keys; returns how many were kept.
std::size_t keepFirsts(std::uint64_t* sorted, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept == 0 || keyOf(sorted[kept - 1]) != keyOf(sorted[i])) sorted[kept++] = sorted[i];
    }
    return kept;
}

}  // namespace

ReadBuckets::ReadBuckets() : staging_(kBuckets), staged_(kBuckets, 0), buckets_(kBuckets) {}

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
            state.thinAt = std::max(kFirstThinning, 2 * sizeOf(bucket));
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
        std::memcpy(state.tail, from, sizeof(Staging));
        state.tail += kStagedEntries;
        return;
    }
    while (left != 0) {
        if (state.tail == state.limit) newChunk(bucket);
        const auto take = std::min(left, static_cast<std::size_t>(state.limit - state.tail));
        std::memcpy(state.tail, from, take * sizeof(std::uint64_t));
        state.tail += take;
        from += take;
        left -= take;
    }
}

void ReadBuckets::sortAndThin(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    const std::size_t n = sizeOf(bucket);
    if (sorted_.size() < n) {
        sorted_.resize(n);
        scratch_.resize(n);
    }
    // A stable sort by key, so that entries of one identifier stay in file order: two radix
    // passes, the first reading straight from the chunks; small buckets by insertion.
    std::array<std::uint32_t, kDigitValues> low{};
    std::array<std::uint32_t, kDigitValues> high{};
    std::size_t counted = 0;
    for (const Chunk& chunk : state.chunks) {
        const std::size_t take = std::min(chunk.capacity, n - counted);
        for (std::size_t i = 0; i < take; ++i) {
            ++low[(chunk.data[i] >> 32) & (kDigitValues - 1)];
            ++high[(chunk.data[i] >> (32 + kDigitBits)) & (kDigitValues - 1)];
        }
        counted += take;
    }
    std::uint64_t* const sorted = sorted_.data();
    if (n <= kInsertionSortMax) {
        std::size_t gathered = 0;
        for (const Chunk& chunk : state.chunks) {
            const std::size_t take = std::min(chunk.capacity, n - gathered);
            std::memcpy(sorted + gathered, chunk.data, take * sizeof(std::uint64_t));
            gathered += take;
        }
        insertionSort(sorted, n);
    } else {
        std::uint32_t sum = 0;
        for (std::uint32_t& slot : low)
            sum += std::exchange(slot, sum);
        std::size_t moved = 0;
        for (const Chunk& chunk : state.chunks) {
            const std::size_t take = std::min(chunk.capacity, n - moved);
            for (std::size_t i = 0; i < take; ++i) {
                const std::uint64_t entry = chunk.data[i];
                scratch_[low[(entry >> 32) & (kDigitValues - 1)]++] = entry;
            }
            moved += take;
        }
        radixPass<32 + kDigitBits>(scratch_.data(), sorted, n, high);
    }
    const std::size_t kept = keepFirsts(sorted, n);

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
        state.tail = chunk.data + take;
        state.limit = chunk.data + chunk.capacity;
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
        moveStaged(b);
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
