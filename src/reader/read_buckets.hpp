// Collecting (read, cluster) placements into a `SortedPlacements`.
//
// The reader hands every token to `add` in file order, as the mixed identifier and its cluster.
// Entries go to one of 256 buckets by the top byte of the mix. Each bucket gathers a cache line
// of entries in a small staging area that stays in the first-level cache, then moves it to the
// bucket's chunks, which are carved from large slabs, so nothing is copied to grow and memory is
// written a whole line at a time. A bucket's chunks start small and grow to a fixed size, so a
// small file stays small. `finish` sorts each bucket by the remaining bits of the mix with a
// stable radix sort, keeps the first entry of each identifier (its first occurrence) and writes
// the result back over the bucket's own chunks, which become the map's spans. A bucket that
// grows large is sorted and thinned the same way on the fly. Once all buckets together hold
// four times the entries left by the last round (and at least 2^22), one bucket is thinned as a
// sample, and all the others too when at least half of its new entries were repeats; so
// repeated identifiers cost memory only until the next round even when they are spread over
// every bucket, and memory follows the distinct reads, not the tokens. A thinning sorts only
// what came since the last one and merges it with what that one kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "reader/placements.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore {

class ReadBuckets {
  public:
    static constexpr int kBucketBits = 8;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
    static constexpr int kBucketShift = 32 - kBucketBits;

    // Entries in one bucket, and in all of them, at which thinning first happens.
    static constexpr std::size_t kFirstThinning = std::size_t{1} << 18;
    static constexpr std::size_t kFirstThinningOfAll = std::size_t{1} << 22;

    explicit ReadBuckets(std::size_t firstThinning = kFirstThinning,
                         std::size_t firstThinningOfAll = kFirstThinningOfAll);

    void add(std::uint32_t mixed, std::uint32_t cluster) {
        const std::size_t bucket = mixed >> kBucketShift;
        std::uint8_t& staged = staged_[bucket];
        staging_[bucket].entries[staged] = (static_cast<std::uint64_t>(mixed) << 32) | cluster;
        if (++staged == kStagedEntries) moveStaged(bucket);
    }

    // Sorts, keeps first occurrences and hands over the map; call it once, as the last thing.
    // With `runTasks` (reader/placements.hpp), the buckets are sorted as its tasks, which may
    // run side by side; the map is the same.
    SortedPlacements finish(const RunTasks& runTasks = {});

    struct Chunk {
        std::uint64_t* data;
        std::size_t capacity;
    };

  private:
    static constexpr std::size_t kStagedEntries = 8;  // one cache line
    static constexpr int kChunkClasses = 6;           // chunks of 32, 64, ..., 1024 entries
    static constexpr std::size_t kSmallestChunk = 32;
    static constexpr std::size_t kSlabEntries = std::size_t{1} << 18;  // 2 MiB

    struct alignas(64) Staging {
        std::uint64_t entries[kStagedEntries];
    };
    struct Bucket {
        std::vector<Chunk> chunks;
        std::uint64_t* tail = nullptr;   // next free entry of the last chunk
        std::uint64_t* limit = nullptr;  // end of the last chunk
        std::size_t inFullChunks = 0;    // entries in all chunks but the last
        std::size_t settled = 0;         // leading entries sorted, one per identifier
        std::size_t thinAt = 0;
    };

    static std::size_t chunkSize(int sizeClass) { return kSmallestChunk << sizeClass; }
    std::uint64_t* takeChunk(int sizeClass);
    void newChunk(std::size_t bucket);
    void moveStaged(std::size_t bucket);
    std::size_t sizeOf(std::size_t bucket) const;  // entries in the chunks, not the staging
    // Sorts the bucket's entries, keeps the first of each identifier and writes them back over
    // the bucket's chunks, releasing the chunks left over. Only the entries added since the
    // last thinning are sorted; the ones it kept are merged with them.
    void sortAndThin(std::size_t bucket);
    // The same on the bucket alone, with buffers of the bucket's entries each: gives the chunks
    // left over (with their size classes) and returns how many entries it dropped.
    using Freed = std::vector<std::pair<int, std::uint64_t*>>;
    std::size_t thin(std::size_t bucket, std::uint64_t* sorted, std::uint64_t* scratch,
                     Freed& freed);

    std::vector<Staging> staging_;
    std::vector<std::uint8_t> staged_;
    std::vector<Bucket> buckets_;
    std::vector<LargeArray<std::uint64_t>> slabs_;
    std::size_t slabUsed_ = kSlabEntries;
    std::size_t held_ = 0;  // entries in all buckets' chunks
    std::size_t firstThinning_;
    std::size_t firstThinningOfAll_;
    std::size_t thinAllAt_;
    std::vector<std::uint64_t*> freeChunks_[kChunkClasses];
    std::vector<std::uint64_t> sorted_;
    std::vector<std::uint64_t> scratch_;
};

}  // namespace clusterscore
