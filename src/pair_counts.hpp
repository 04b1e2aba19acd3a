// Counting the reads shared by pairs of clusters.
//
// `PairCounts` is an open-addressing hash table from a pair (cluster of the first file, cluster
// of the second file) to the number of reads the two share. It holds one slot per distinct
// pair seen, at a load of at most one half, so its size follows the overlaps that exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clusterscore {

class PairCounts {
public:
    struct Slot {
        std::uint64_t pair;   // first << 32 | second; kEmpty when unused
        std::uint64_t count;
    };
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // no cluster index is 2^32 - 1

    PairCounts() : slots_(kInitialSlots, Slot{kEmpty, 0}), mask_(kInitialSlots - 1) {}

    void addOne(std::uint32_t first, std::uint32_t second) {
        const std::uint64_t pair = (static_cast<std::uint64_t>(first) << 32) | second;
        for (std::size_t at = slotOf(pair);; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.pair == pair) {
                ++slot.count;
                return;
            }
            if (slot.pair == kEmpty) {
                slot = Slot{pair, 1};
                if (++used_ * 2 > slots_.size()) grow();
                return;
            }
        }
    }

    std::size_t size() const { return used_; }
    const std::vector<Slot>& slots() const { return slots_; }

private:
    static constexpr std::size_t kInitialSlots = 1024;

    std::size_t slotOf(std::uint64_t pair) const {
        return static_cast<std::size_t>((pair * 0x9E3779B97F4A7C15u) >> 32) & mask_;
    }
    void grow();

    std::vector<Slot> slots_;
    std::size_t mask_;
    std::size_t used_ = 0;
};

}  // namespace clusterscore
