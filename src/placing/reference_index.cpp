#include "placing/reference_index.hpp"

#include <algorithm>
#include <bit>

namespace clusterscore::report {

namespace {

// Slots of about four reads each: fewer entries to hold, and a slot's reads still lie within
// a cache line or two.
constexpr unsigned kReadsASlotLog = 2;
// At most 2^24 slots a bucket: 16 GiB of reads and more still find theirs in a few lines.
constexpr unsigned kMostSlotBits = 24;

}  // namespace

ReferenceIndex::ReferenceIndex(const NamedReads& reference, ThreadPool& pool, unsigned priority) {
    std::uint64_t largest = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        buckets_[b] = reference.buckets[b].data();
        start_[b + 1] = start_[b] + reference.buckets[b].size();
        largest = std::max<std::uint64_t>(largest, reference.buckets[b].size());
    }
    // Positions within a bucket are held in 32 bits; past that, the index stays empty.
    if (largest >= std::numeric_limits<std::uint32_t>::max()) return;
    usable_ = true;
    const std::uint64_t perBucket = std::max<std::uint64_t>(1, reads() / 256);
    const unsigned bits = static_cast<unsigned>(std::bit_width(perBucket >> kReadsASlotLog));
    slotBits_ = std::min(bits, kMostSlotBits);
    perBucket_ = std::size_t{1} << slotBits_;
    slots_ = LargeArray<std::uint32_t>(256 * (perBucket_ + 1));  // every entry is written
    const unsigned groups = std::min(pool.threads(), 256u);
    pool.run(groups, priority, [&](std::size_t g) {
        for (std::size_t b = 256 * g / groups; b < 256 * (g + 1) / groups; ++b) {
            const std::vector<NamedRead>& bucket = reference.buckets[b];
            std::uint32_t* slots = &slots_[b * (perBucket_ + 1)];
            std::size_t at = 0;  // the first read of the slot being filled
            for (std::size_t s = 0; s < perBucket_; ++s) {
                slots[s] = static_cast<std::uint32_t>(at);
                while (at < bucket.size() && slotOf(bucket[at].high) == b * (perBucket_ + 1) + s)
                    ++at;
            }
            slots[perBucket_] = static_cast<std::uint32_t>(bucket.size());
        }
    });
}

}  // namespace clusterscore::report
