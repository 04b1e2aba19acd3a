/*
 * Doubles the pair table and reinserts its occupied slots; the mask is updated first, because
 * slotOf and the probe both use it.
 */
#include "pair_counts.hpp"

#include <utility>

namespace clusterscore {

void PairCounts::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.pair == kEmpty) continue;
        std::size_t at = slotOf(slot.pair);
        while (slots_[at].pair != kEmpty) at = (at + 1) & mask_;
        slots_[at] = slot;
    }
}

}  // namespace clusterscore
