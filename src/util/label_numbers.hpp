// Numbers for 64-bit labels, in order of first appearance: `of(label)` gives the label's
// number, a new one (the count so far) when the label is new; `labels()` lists the labels by
// number. An open-addressing table that doubles when half full; memory: 12 bytes a label at
// most, and 8 a label listed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace clusterscore {

class LabelNumbers {
  public:
    std::uint32_t of(std::int64_t label) {
        if (2 * (labels_.size() + 1) > slots_.size()) grow();
        std::size_t at = slotOf(label);
        while (slots_[at] != kEmpty) {
            if (labels_[slots_[at]] == label) return slots_[at];
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = static_cast<std::uint32_t>(labels_.size());
        labels_.push_back(label);
        return slots_[at];
    }
    // The labels by number.
    const std::vector<std::int64_t>& labels() const { return labels_; }

  private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    std::size_t slotOf(std::int64_t label) const {
        const std::uint64_t mixed = static_cast<std::uint64_t>(label) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(slots_.size())));
    }
    void grow() {
        slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), kEmpty);
        for (std::uint32_t c = 0; c < labels_.size(); ++c) {
            std::size_t at = slotOf(labels_[c]);
            while (slots_[at] != kEmpty)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = c;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::int64_t> labels_;
};

}  // namespace clusterscore
