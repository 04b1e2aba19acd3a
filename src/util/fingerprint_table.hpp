// A map from 128-bit fingerprints (util/fingerprint.hpp) to 32-bit numbers.
//
// The table is split by the fingerprint's top four bits into 16 shards, each an open-addressing
// table of 64-byte buckets holding three entries (fingerprint and number, 20 bytes) and probed
// bucket after bucket. The table starts empty, a shard taking 8 buckets at its first entry, and
// grows with the entries that come, never from a guess at how many will: a shard grows when
// it is 88% full, fourfold while it is small (under 64 KiB) and by half from then on, so
// growing never holds more than one shard twice and an entry of a large table costs 25 to 37
// bytes. Shards are large arrays (util/large_buffer.hpp) on huge pages: lookups land at random,
// and with small pages each would also miss the TLB. `prefetch` loads the bucket a lookup will
// start at; callers that look up many fingerprints in a row prefetch a batch first so that the
// memory latencies overlap. One bit of the fingerprint marks used entries, so 127 of its 128 bits
// tell entries apart.
//
// Shards are apart in memory, none sharing a cache line with another, so that several threads
// may add at once, each to shards of its own: `findOrAddInShard` is `findOrAdd` for such a
// thread, called for keys of one shard from one thread at a time, and leaves `size()` as it was
// until `recount()`, called once they are done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "util/fingerprint.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore {

class FingerprintTable {
  public:
    FingerprintTable();

    std::optional<std::uint32_t> find(const Fingerprint& key) const;
    // The number of `key`; when it is new, it is added with number `value`, and `added` is set.
    std::uint32_t findOrAdd(const Fingerprint& key, std::uint32_t value, bool& added) {
        const std::uint32_t number = findOrAddInShard(key, value, added);
        size_ += added;
        return number;
    }
    std::uint32_t findOrAddInShard(const Fingerprint& key, std::uint32_t value, bool& added);
    void recount();
    void prefetch(const Fingerprint& key) const {
        const Shard& shard = shards_[shardOf(key)];
        if (shard.buckets.size() == 0) return;
        const Bucket* bucket = shard.buckets.data() + homeOf(shard, key);
#if defined(__x86_64__)
        // GCC drops a __builtin_prefetch whose address takes loads to compute, as here.
        asm volatile("prefetcht0 %0" : : "m"(*bucket));
#else
        __builtin_prefetch(bucket);
#endif
    }
    std::uint64_t size() const {
        return size_;
    }

    static constexpr std::size_t kShards = 16;
    static std::size_t shardOf(const Fingerprint& key) {
        return key.low >> 60;
    }

  private:
    static constexpr int kWays = 3;
    // One cache line when the array is page-aligned, as large arrays are.
    struct Bucket {
        std::uint64_t low[kWays];
        std::uint64_t high[kWays];  // 0 = empty; ways fill in order
        std::uint32_t value[kWays];
        std::uint32_t unused;
    };
    static_assert(sizeof(Bucket) == 64);
    struct alignas(64) Shard {
        LargeArray<Bucket> buckets;
        std::uint64_t entries = 0;
        std::uint64_t limit = 0;  // grow when entries would pass it
    };

    static std::size_t homeOf(const Shard& shard, const Fingerprint& key) {
        return static_cast<std::size_t>(((key.low & 0xffffffffu) * shard.buckets.size()) >> 32);
    }
    static std::uint64_t marked(std::uint64_t high) {
        return high | 1;
    }
    static void resize(Shard& shard, std::size_t buckets);
    static void place(Shard& shard, std::uint64_t low, std::uint64_t high, std::uint32_t value);

    std::vector<Shard> shards_;
    std::uint64_t size_ = 0;
};

}  // namespace clusterscore
