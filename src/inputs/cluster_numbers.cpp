/*
 * Numbers keys with an open-addressing table probed slot by slot. A key that is not the last one
 * seen is hashed and looked for from its home slot, then either found or appended to the key text
 * under the next number. Slots keep offsets into that text rather than pointers, so it may move as
 * it grows. Clusters without a key take numbers from the same count but no slot.
 */
#include "inputs/cluster_numbers.hpp"

#include <algorithm>
#include <cstring>

#include "io/line_scanner.hpp"

namespace clusterscore::report {

// A multiplication for every eight bytes, as labels are short and every membership looks its
// cluster up. The last bytes are read as overlapping words, not copied byte by byte.
std::uint64_t ClusterNumbers::hashOf(std::string_view key) {
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
    constexpr std::uint64_t kMix = 0xd6e8feb86659fd93ULL;
    const char* p = key.data();
    const std::size_t size = key.size();
    std::uint64_t h = size * kOdd;
    std::size_t at = 0;
    // The strict bound leaves 1 to 8 bytes for the last word: a key of 16 bytes takes one turn
    // here, and one of 20 takes two, its last word then reading bytes 12 to 19.
    for (; at + 8 < size; at += 8)
        h = foldedProduct(h ^ loadWord64(p + at), kMix);
    const std::uint64_t last = size >= 8 ? loadWord64(p + size - 8) : shortWord(p, size);
    return foldedProduct(h ^ last ^ kOdd, kMix);
}

std::uint32_t ClusterNumbers::lookUp(std::string_view key) {
    // A key is part of one line, whose length the line scanner bounds: its size fits the slot.
    static_assert(LineScanner::kDefaultMaxLength < (std::size_t{1} << kSizeBits));
    // Growing comes before probing, so an empty slot is sure to end the loop and `at` stays valid
    // for the insertion. With 64 slots, the 33rd key gives 66 > 64 and doubles them.
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::uint64_t hash = hashOf(key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.number == kEmpty) break;
        if (slot.tag == tag && same(keyAt(slot), key)) {
            last_ = keyAt(slot);
            lastNumber_ = slot.number;
            return lastNumber_;
        }
    }
    const std::size_t offset = keys_.size();
    keys_.insert(keys_.end(), key.begin(), key.end());
    slots_[at] = Slot{tag, count_, std::uint64_t{offset} << kSizeBits | key.size()};
    ++used_;
    // The insertion may have moved the key text, so the view of the last key is taken afresh.
    last_ = keyAt(slots_[at]);
    lastNumber_ = count_++;
    return lastNumber_;
}

void ClusterNumbers::grow() {
    std::vector<Slot> larger(std::max<std::size_t>(64, 2 * slots_.size()), Slot{0, kEmpty, 0});
    const std::size_t mask = larger.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.number == kEmpty) continue;
        // A slot keeps only the hash's top half, while its position comes from the low bits, so
        // the key is hashed again.
        std::size_t at = hashOf(keyAt(slot)) & mask;
        while (larger[at].number != kEmpty)
            at = (at + 1) & mask;
        larger[at] = slot;
    }
    slots_ = std::move(larger);
}

std::vector<ClusterNumbers::Numbered> ClusterNumbers::byNumber() const {
    std::vector<Numbered> numbered(count_, Numbered{{}, true});
    for (const Slot& slot : slots_) {
        if (slot.number != kEmpty) numbered[slot.number] = Numbered{keyAt(slot), false};
    }
    for (const auto& [number, read] : ownNames_)
        numbered[number].name = read;
    return numbered;
}

ClusterNames ClusterNumbers::takeNames() {
    std::vector<std::string_view> names;
    for (const Numbered& cluster : byNumber())
        names.push_back(cluster.name);
    // The names are views into `keys_` and `ownNames_`, so they are copied before either is
    // cleared.
    ClusterNames held = ClusterNames::held(names);
    slots_.clear();
    used_ = 0;
    keys_.clear();
    ownNames_.clear();
    last_ = {};
    return held;
}

}  // namespace clusterscore::report
