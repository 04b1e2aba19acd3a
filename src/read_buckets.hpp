// Collecting (read, cluster) placements into a `ReadClusterMap`.
//
// The reader hands every token to `add` in file order, as the mixed identifier and its cluster.
// Entries go to one of 2048 buckets by the top bits of the mix, in chunks of fixed size, so
// nothing is ever copied to grow. `finish` sorts each bucket in cache by the remaining bits with
// a stable radix sort and keeps the first entry of each identifier, which is its first
// occurrence; the buckets, laid end to end, form the map's one sorted array. A bucket that grows
// large is sorted and thinned the same way on the fly, and so are all buckets together once they
// hold four times the entries left by the last such round (and at least kFirstGlobalThinning,
// 64 MiB), so repeated identifiers cost memory only until the next thinning even when they are
// spread over every bucket: memory follows the distinct reads, not the tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cluster_file.hpp"

namespace clusterscore {

struct ReadBuckets {
    static constexpr int kBucketBits = 11;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
    static constexpr int kBucketShift = 32 - kBucketBits;
    static constexpr std::size_t kChunkEntries = 1024;
    static constexpr std::size_t kFirstThinning = std::size_t{1} << 16;  // entries in a bucket
    static constexpr std::size_t kFirstGlobalThinning = std::size_t{1} << 23;  // in all buckets

    ReadBuckets();

    void add(std::uint32_t mixed, std::uint32_t cluster) {
        const std::size_t bucket = mixed >> kBucketShift;
        if (tail_[bucket] == limit_[bucket]) newChunk(bucket);
        *tail_[bucket]++ = (static_cast<std::uint64_t>(mixed) << 32) | cluster;
    }

    // Sorts, keeps first occurrences and hands over the map; the buckets are left empty.
    ReadClusterMap finish();

private:
    struct Bucket {
        std::vector<std::unique_ptr<std::uint64_t[]>> chunks;
        std::size_t thinAt = kFirstThinning;
    };

    void newChunk(std::size_t bucket);
    std::size_t sizeOf(std::size_t bucket) const;
    // Sorts the bucket's entries and writes the first of each identifier to `out`; returns how
    // many it wrote (at most the bucket's size).
    std::size_t sortAndThin(std::size_t bucket, std::uint64_t* out);
    void thin(std::size_t bucket);
    void thinAll();

    std::vector<std::uint64_t*> tail_;
    std::vector<std::uint64_t*> limit_;
    std::vector<Bucket> buckets_;
    std::vector<std::uint64_t> scratch_;
    std::vector<std::uint64_t> spare_;
    std::size_t chunkCount_ = 0;  // chunks held by all buckets
    std::size_t thinAllAt_ = kFirstGlobalThinning / kChunkEntries;
};

}  // namespace clusterscore
