// Where a read stands among the reference's sorted reads, found from its fingerprint alone.
//
// The reference's buckets hold its reads sorted by fingerprint (inputs/named_reads.hpp), and
// fingerprints are spread evenly, so the top bits of a fingerprint tell nearly where it stands:
// the index keeps, for each value of the top `bits` bits, where that value's reads start in
// their bucket, with about four reads to a value. Finding a read loads one entry and then a
// cache line or two of its bucket; `candidates` and `find` are apart so that a caller can ask
// for the memory of many reads before it needs any (the index's own entry with `prefetch`).
// A read's position is its place in the buckets one after another: reads of bucket b take
// [start(b), start(b + 1)). Memory: 4 bytes for every four reference reads or so; the index
// refers to the reference's buckets, which must outlive it. Built on a pool's threads.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "inputs/named_reads.hpp"
#include "util/large_buffer.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

class ReferenceIndex {
  public:
    static constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();

    // The reads of one bucket that may be the read asked for, and where the bucket starts.
    struct Candidates {
        const NamedRead* first = nullptr;
        const NamedRead* last = nullptr;
        std::uint64_t bucketStart = 0;
        const NamedRead* bucket = nullptr;
    };

    ReferenceIndex(const NamedReads& reference, ThreadPool& pool, unsigned priority);

    // False for a reference too large for the index (a bucket of 2^32 reads): it then finds
    // nothing, and the caller joins another way.
    bool usable() const { return usable_; }
    std::uint64_t reads() const { return start_[256]; }
    std::uint64_t start(std::size_t bucket) const { return start_[bucket]; }

    // Reads bucket b's reads and entries once in order, which brings them into the caches
    // faster than lookups met at random would; returns a value that depends on them all.
    std::uint64_t warm(std::size_t b) const {
        std::uint64_t sum = 0;
        const char* data = reinterpret_cast<const char*>(buckets_[b]);
        const std::size_t bytes = (start_[b + 1] - start_[b]) * sizeof(NamedRead);
        for (std::size_t at = 0; at < bytes; at += 64)
            sum += static_cast<unsigned char>(data[at]);
        const std::uint32_t* slots = &slots_[b * (perBucket_ + 1)];
        for (std::size_t s = 0; s <= perBucket_; s += 16)
            sum += slots[s];
        return sum;
    }
    void prefetch(std::uint64_t high) const { __builtin_prefetch(&slots_[slotOf(high)]); }
    Candidates candidates(std::uint64_t high) const {
        const std::size_t b = high >> 56;
        const std::size_t slot = slotOf(high);
        const NamedRead* bucket = buckets_[b];
        return Candidates{bucket + slots_[slot], bucket + slots_[slot + 1], start_[b], bucket};
    }
    // The position of `read`, or kAbsent.
    static std::uint64_t find(const Candidates& where, const NamedRead& read) {
        for (const NamedRead* at = where.first; at != where.last; ++at) {
            if (at->sameRead(read))
                return where.bucketStart + static_cast<std::uint64_t>(at - where.bucket);
        }
        return kAbsent;
    }

  private:
    // Bucket b's entries are slots_[b * (perBucket_ + 1) ...], the last one its size.
    std::size_t slotOf(std::uint64_t high) const {
        const std::size_t b = high >> 56;
        const std::size_t within = perBucket_ == 1 ? 0 : (high << 8) >> (64 - slotBits_);
        return b * (perBucket_ + 1) + within;
    }

    bool usable_ = false;
    unsigned slotBits_ = 0;            // of each bucket's slots, below the bucket's byte
    std::size_t perBucket_ = 1;        // 2^slotBits_
    LargeArray<std::uint32_t> slots_;  // on huge pages: they are met at random
    std::array<const NamedRead*, 256> buckets_{};
    std::array<std::uint64_t, 257> start_{};
};

}  // namespace clusterscore::report
