#include "util/fingerprint_table.hpp"

#include <utility>

namespace clusterscore {

namespace {
constexpr std::size_t kFirstBuckets = 8;
// Parts of a hundred: the fill at which a shard grows.
constexpr std::size_t kFullest = 88;
// Below this a shard grows fourfold, since its memory hardly counts and each growth costs an
// allocation and a pass; from it on by half, so that a large table stays at least 58% full.
constexpr std::size_t kSmallBuckets = 1024;
}  // namespace

// Shards get their buckets at their first entry, so that a small table costs little.
FingerprintTable::FingerprintTable() : shards_(kShards) {}

void FingerprintTable::resize(Shard& shard, std::size_t buckets) {
    // Zeroed (every way empty) at no cost when the memory is freshly mapped.
    LargeArray<Bucket> old = std::exchange(shard.buckets, LargeArray<Bucket>::zeroed(buckets));
    shard.limit = buckets * kWays * kFullest / 100;
    for (std::size_t b = 0; b < old.size(); ++b) {
        for (int way = 0; way < kWays && old[b].high[way] != 0; ++way) {
            place(shard, old[b].low[way], old[b].high[way], old[b].value[way]);
        }
    }
    // Not kept for a later array: no shard takes this size again, and kept it would stay in
    // memory, as much again as the table by the end.
    old.discard();
}

void FingerprintTable::place(Shard& shard, std::uint64_t low, std::uint64_t high,
                             std::uint32_t value) {
    const std::size_t count = shard.buckets.size();
    for (std::size_t b = homeOf(shard, Fingerprint{low, high});; b = b + 1 == count ? 0 : b + 1) {
        Bucket& bucket = shard.buckets[b];
        for (int way = 0; way < kWays; ++way) {
            if (bucket.high[way] == 0) {
                bucket.low[way] = low;
                bucket.high[way] = high;
                bucket.value[way] = value;
                return;
            }
        }
    }
}

namespace {

// The way of `bucket` that holds the key, or kWays; computed without branches, since which way
// it is cannot be predicted and a mispredicted branch on a cache miss stops the lookups behind
// it from overlapping.
template <typename Bucket>
int wayOf(const Bucket& bucket, std::uint64_t low, std::uint64_t high) {
    int way = 3;
    way = ((bucket.high[2] == high) & (bucket.low[2] == low)) ? 2 : way;
    way = ((bucket.high[1] == high) & (bucket.low[1] == low)) ? 1 : way;
    way = ((bucket.high[0] == high) & (bucket.low[0] == low)) ? 0 : way;
    return way;
}

}  // namespace

std::optional<std::uint32_t> FingerprintTable::find(const Fingerprint& key) const {
    static_assert(kWays == 3);
    const Shard& shard = shards_[shardOf(key)];
    const std::uint64_t high = marked(key.high);
    const std::size_t count = shard.buckets.size();
    if (count == 0) return std::nullopt;
    for (std::size_t b = homeOf(shard, key);; b = b + 1 == count ? 0 : b + 1) {
        const Bucket& bucket = shard.buckets[b];
        const int way = wayOf(bucket, key.low, high);
        if (way < kWays) return bucket.value[way];
        if (bucket.high[kWays - 1] == 0) return std::nullopt;  // the bucket has room: no further
    }
}

std::uint32_t FingerprintTable::findOrAddInShard(const Fingerprint& key, std::uint32_t value,
                                                 bool& added) {
    Shard& shard = shards_[shardOf(key)];
    if (shard.buckets.size() == 0) resize(shard, kFirstBuckets);
    const std::uint64_t high = marked(key.high);
    const std::size_t count = shard.buckets.size();
    for (std::size_t b = homeOf(shard, key);; b = b + 1 == count ? 0 : b + 1) {
        Bucket& bucket = shard.buckets[b];
        const int way = wayOf(bucket, key.low, high);
        if (way < kWays) {
            added = false;
            return bucket.value[way];
        }
        if (bucket.high[kWays - 1] != 0) continue;
        const int free = bucket.high[0] == 0 ? 0 : bucket.high[1] == 0 ? 1 : 2;
        added = true;
        if (++shard.entries > shard.limit) {
            resize(shard, count < kSmallBuckets ? 4 * count : count + count / 2);
            place(shard, key.low, high, value);
            return value;
        }
        bucket.low[free] = key.low;
        bucket.high[free] = high;
        bucket.value[free] = value;
        return value;
    }
}

void FingerprintTable::recount() {
    size_ = 0;
    for (const Shard& shard : shards_)
        size_ += shard.entries;
}

}  // namespace clusterscore
