// Cluster numbers by key, in order of first appearance, for one parse of a named input.
//
// `of(key)` gives the key's number, a new one (the count so far) when the key is new; `fresh`
// numbers a cluster of its own, which has no key, its read's name kept only after
// `keepNames()`. `byNumber()` lists every cluster by its number: its key, or for a cluster of
// its own its read's name (empty unless names are kept); its views stay valid until a key is
// added or the names are taken. `takeNames()` gives the same names as ClusterNames and empties
// the table. `prefetch(key)` only starts to load where `of(key)` will look. `same(x, y)` is
// x == y, faster for short keys.
//
// Keys change on every line of a truth table (its labels in the reads' order), so a lookup must
// be cheap: an open-addressing table of 16-byte slots keyed by a 64-bit hash of the key, the
// keys copied once into one text. Memberships of one cluster usually come together (MMseqs2
// writes them so), so the last key is checked first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputs/cluster_names.hpp"
#include "util/byte_words.hpp"

namespace clusterscore::report {

class ClusterNumbers {
  public:
    std::uint32_t of(std::string_view key) {
        if (count_ > 0 && same(key, last_)) return lastNumber_;
        return lookUp(key);
    }
    std::uint32_t fresh(std::string_view read) {
        if (keepNames_) ownNames_.emplace_back(count_, std::string(read));
        return count_++;
    }
    void prefetch(std::string_view key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)]);
    }
    std::uint32_t count() const { return count_; }
    void keepNames() { keepNames_ = true; }

    struct Numbered {
        std::string_view name;
        bool own;
    };
    std::vector<Numbered> byNumber() const;
    ClusterNames takeNames();

    // Whether the two hold the same bytes; keys as long as read names, or shorter, without a
    // call: word by word, the last words overlapping those before so as to cover every byte.
    static bool same(std::string_view x, std::string_view y) {
        const std::size_t size = x.size();
        if (size != y.size()) return false;
        if (size > 64 || size < 4) return x == y;
        const char* p = x.data();
        const char* q = y.data();
        const auto differs = [&](std::size_t at) {
            return loadWord64(p + at) ^ loadWord64(q + at);
        };
        if (size < 8) {
            return ((loadWord32(p) ^ loadWord32(q)) |
                    (loadWord32(p + size - 4) ^ loadWord32(q + size - 4))) == 0;
        }
        if (size <= 16) return (differs(0) | differs(size - 8)) == 0;
        std::uint64_t different = differs(size - 16) | differs(size - 8);
        for (std::size_t at = 0; at + 16 < size; at += 16)
            different |= differs(at) | differs(at + 8);
        return different == 0;
    }

  private:
    // A hash for this table only, never kept outside it.
    static std::uint64_t hashOf(std::string_view key);

    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    static constexpr unsigned kSizeBits = 21;  // a key is a part of a line, at most 1 MiB

    struct Slot {
        std::uint32_t tag;     // the hash's top half
        std::uint32_t number;  // kEmpty for an empty slot
        std::uint64_t place;   // the key's offset in keys_, then its size in kSizeBits
    };
    std::string_view keyAt(const Slot& slot) const {
        return std::string_view(keys_.data() + (slot.place >> kSizeBits),
                                slot.place & ((std::uint64_t{1} << kSizeBits) - 1));
    }

    std::uint32_t lookUp(std::string_view key);
    void grow();

    std::vector<Slot> slots_;  // a power of two of them, at most half full
    std::size_t used_ = 0;
    std::vector<char> keys_;
    std::vector<std::pair<std::uint32_t, std::string>> ownNames_;
    std::string_view last_;  // in keys_
    std::uint32_t lastNumber_ = 0;
    std::uint32_t count_ = 0;
    bool keepNames_ = false;
};

}  // namespace clusterscore::report
