// Collecting (read, cluster) placements into a `ReadClusterMap`.
//
// The reader hands every token to `add` in file order, as the mixed identifier and its cluster.
// Entries go to one of 1024 buckets by the top bits of the mix, into chunks carved from large
// slabs, so nothing is copied to grow and the buckets' open ends share a few huge pages. A
// bucket's chunks start small and grow to a fixed size, so a small file stays small. `finish`
// sorts each bucket in cache by the remaining bits with a stable radix sort, keeps the first
// entry of each identifier (its first occurrence) and writes the result back over the bucket's
// own chunks, which become the map's spans. A bucket that grows large is sorted and thinned the
// same way on the fly, so repeated identifiers cost memory only until the next thinning: memory
// follows the distinct reads, not the tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster_file.hpp"
#include "large_buffer.hpp"

namespace clusterscore {

class ReadBuckets {
public:
    static constexpr int kBucketBits = 10;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
    static constexpr int kBucketShift = 32 - kBucketBits;

    ReadBuckets();

    void add(std::uint32_t mixed, std::uint32_t cluster) {
        const std::size_t bucket = mixed >> kBucketShift;
        if (tail_[bucket] == limit_[bucket]) newChunk(bucket);
        *tail_[bucket]++ = (static_cast<std::uint64_t>(mixed) << 32) | cluster;
    }

    // Sorts, keeps first occurrences and hands over the map; call it once, as the last thing.
    ReadClusterMap finish();

private:
    static constexpr int kChunkClasses = 6;  // chunks of 32, 64, ..., 1024 entries
    static constexpr std::size_t kSmallestChunk = 32;
    static constexpr std::size_t kSlabEntries = std::size_t{1} << 18;  // 2 MiB
    static constexpr std::size_t kFirstThinning = std::size_t{1} << 16;

    struct Chunk {
        std::uint64_t* data;
        std::size_t capacity;
    };
    struct Bucket {
        std::vector<Chunk> chunks;
        std::size_t inFullChunks = 0;  // entries in all chunks but the last
        std::size_t thinAt = kFirstThinning;
    };

    static std::size_t chunkSize(int sizeClass) { return kSmallestChunk << sizeClass; }
    std::uint64_t* takeChunk(int sizeClass);
    void newChunk(std::size_t bucket);
    std::size_t sizeOf(std::size_t bucket) const;
    // Sorts the bucket's entries, keeps the first of each identifier and writes them back over
    // the bucket's chunks, releasing the chunks left over.
    void sortAndThin(std::size_t bucket);

    std::vector<std::uint64_t*> tail_;
    std::vector<std::uint64_t*> limit_;
    std::vector<Bucket> buckets_;
    std::vector<LargeArray<std::uint64_t>> slabs_;
    std::size_t slabUsed_ = kSlabEntries;
    std::vector<std::uint64_t*> freeChunks_[kChunkClasses];
    std::vector<std::uint64_t> sorted_;
    std::vector<std::uint64_t> scratch_;
};

}  // namespace clusterscore
