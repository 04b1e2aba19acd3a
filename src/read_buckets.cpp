/*
 * Turns placements appended in file order into one array sorted by mixed identifier, keeping the
 * first placement of each. When a bucket's last chunk is full, newChunk first tries to make room
 * by thinning that bucket, then all of them, and only then allocates. Thinning and finish share
 * sortAndThin, which gathers a bucket's chunks into spare_, sorts them stably and drops later
 * repeats. Thinned entries stay in front of those added afterwards, so a repeat never displaces
 * the first occurrence.
 */
#include "read_buckets.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace clusterscore {

namespace {

constexpr std::uint64_t keyOf(std::uint64_t entry) { return entry >> 32; }

// Below the bucket bits, the mix has 21 bits left: sorted as two radix digits of 11 and 10 bits.
constexpr int kLowShift = 32;
constexpr int kLowBits = 11;
constexpr int kHighShift = kLowShift + kLowBits;
constexpr int kHighBits = ReadBuckets::kBucketShift - kLowBits;
constexpr std::size_t kInsertionSortMax = 48;

// The strict comparison leaves equal keys in their order of arrival, which keepFirsts relies on.
void insertionSort(std::uint64_t* data, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t entry = data[i];
        std::size_t j = i;
        for (; j > 0 && keyOf(data[j - 1]) > keyOf(entry); --j) data[j] = data[j - 1];
        data[j] = entry;
    }
}

template <int Shift, int Bits>
void radixPass(const std::uint64_t* from, std::uint64_t* to, std::size_t n,
               std::array<std::uint32_t, std::size_t{1} << Bits>& start) {
    constexpr std::uint64_t mask = (std::uint64_t{1} << Bits) - 1;
    std::uint32_t sum = 0;
    // Turns digit counts into start positions: counts 2, 0, 3 become 0, 2, 2.
    for (std::uint32_t& slot : start) sum += std::exchange(slot, sum);
    for (std::size_t i = 0; i < n; ++i) to[start[(from[i] >> Shift) & mask]++] = from[i];
}

// Keeps the first entry of every run of equal keys; returns how many were kept.
std::size_t keepFirsts(const std::uint64_t* sorted, std::size_t n, std::uint64_t* out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept == 0 || keyOf(out[kept - 1]) != keyOf(sorted[i])) out[kept++] = sorted[i];
    }
    return kept;
}

}  // namespace

ReadBuckets::ReadBuckets() : tail_(kBuckets, nullptr), limit_(kBuckets, nullptr), buckets_(kBuckets) {}

// Every chunk but the last is full, so 3 chunks with the tail 10 entries into the last hold 2 *
// 1024 + 10 = 2058.
std::size_t ReadBuckets::sizeOf(std::size_t bucket) const {
    const auto& chunks = buckets_[bucket].chunks;
    if (chunks.empty()) return 0;
    return (chunks.size() - 1) * kChunkEntries +
           static_cast<std::size_t>(tail_[bucket] - chunks.back().get());
}

std::size_t ReadBuckets::sortAndThin(std::size_t bucket, std::uint64_t* out) {
    const std::size_t n = sizeOf(bucket);
    if (spare_.size() < n) spare_.resize(n);
    std::uint64_t* gathered = spare_.data();
    const auto& chunks = buckets_[bucket].chunks;
    for (std::size_t c = 0, left = n; c < chunks.size(); ++c) {
        const std::size_t take = std::min(left, kChunkEntries);
        std::memcpy(gathered + c * kChunkEntries, chunks[c].get(), take * sizeof(std::uint64_t));
        left -= take;
    }
    // Small buckets skip the 2048 and 1024 digit counters, which would be zeroed and summed for a
    // few entries.
    if (n <= kInsertionSortMax) {
        insertionSort(gathered, n);
        return keepFirsts(gathered, n, out);
    }
    if (scratch_.size() < n) scratch_.resize(n);
    std::array<std::uint32_t, std::size_t{1} << kLowBits> low{};
    std::array<std::uint32_t, std::size_t{1} << kHighBits> high{};
    // One scan can count both digits, since the first pass only reorders the entries.
    for (std::size_t i = 0; i < n; ++i) {
        ++low[(gathered[i] >> kLowShift) & (low.size() - 1)];
        ++high[(gathered[i] >> kHighShift) & (high.size() - 1)];
    }
    // Both passes are stable, so entries of one identifier stay in file order.
    radixPass<kLowShift, kLowBits>(gathered, scratch_.data(), n, low);
    radixPass<kHighShift, kHighBits>(scratch_.data(), gathered, n, high);
    return keepFirsts(gathered, n, out);
}

// The bucket must hold an entry, so that at least one chunk remains for back() below.
void ReadBuckets::thin(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    std::vector<std::uint64_t> kept(sizeOf(bucket));
    const std::size_t count = sortAndThin(bucket, kept.data());
    const std::size_t chunksNeeded = (count + kChunkEntries - 1) / kChunkEntries;
    chunkCount_ -= state.chunks.size() - chunksNeeded;
    state.chunks.resize(chunksNeeded);
    for (std::size_t c = 0; c < chunksNeeded; ++c) {
        const std::size_t take = std::min(count - c * kChunkEntries, kChunkEntries);
        std::memcpy(state.chunks[c].get(), kept.data() + c * kChunkEntries,
                    take * sizeof(std::uint64_t));
    }
    std::uint64_t* last = state.chunks.back().get();
    // With a count of 2048 the tail lands on the limit, so the next add asks for a chunk.
    tail_[bucket] = last + (count - (chunksNeeded - 1) * kChunkEntries);
    limit_[bucket] = last + kChunkEntries;
    // Waiting until the bucket doubles keeps mostly distinct entries from being sorted again for
    // each new chunk: 50000 kept gives 100000, 20000 kept gives 65536.
    state.thinAt = std::max(kFirstThinning, 2 * count);
}

void ReadBuckets::thinAll() {
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (!buckets_[b].chunks.empty()) thin(b);
    }
    thinAllAt_ = std::max(kFirstGlobalThinning / kChunkEntries, 4 * chunkCount_);
}

void ReadBuckets::newChunk(std::size_t bucket) {
    Bucket& state = buckets_[bucket];
    if (sizeOf(bucket) >= state.thinAt) {
        thin(bucket);
        // Thinning may still leave the last chunk full, when nothing repeated or the count kept is
        // a multiple of 1024.
        if (tail_[bucket] != limit_[bucket]) return;
    }
    if (chunkCount_ >= thinAllAt_) {
        thinAll();
        if (tail_[bucket] != limit_[bucket]) return;
    }
    ++chunkCount_;
    state.chunks.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kChunkEntries));
    tail_[bucket] = state.chunks.back().get();
    limit_[bucket] = tail_[bucket] + kChunkEntries;
}

ReadClusterMap ReadBuckets::finish() {
    std::size_t total = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) total += sizeOf(b);
    ReadClusterMap map;
    // Pages past the distinct reads are never written, so they cost address space, not memory.
    map.entries = std::make_unique_for_overwrite<std::uint64_t[]>(std::max<std::size_t>(total, 1));
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (buckets_[b].chunks.empty()) continue;
        // Buckets follow the top bits of the mix, so appending them in index order keeps the whole
        // array sorted.
        map.size += sortAndThin(b, map.entries.get() + map.size);
        chunkCount_ -= buckets_[b].chunks.size();
        buckets_[b].chunks.clear();
        buckets_[b].chunks.shrink_to_fit();
        // Equal null pointers make a later add to this bucket allocate a chunk before it writes.
        tail_[b] = limit_[b] = nullptr;
    }
    scratch_ = {};
    spare_ = {};
    return map;
}

}  // namespace clusterscore
