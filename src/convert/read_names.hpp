// Read names and the identifiers written for them.
//
// `ReadNames` numbers names 0, 1, 2, ... in the order they are added and finds a name's number.
// Numbers are 32-bit: adding a name past 2^32 throws `std::length_error`, since the identifiers
// would repeat. Names are kept end to end in one arena and found through an open-addressing table
// of 8-byte slots, so a name costs its length plus about 24 bytes, and lookups touch few cache
// lines. `identifierText` writes a number as a cluster file takes it, a signed 32-bit decimal:
// numbers above 2147483647 come out negative (two's complement), so reads past 2^31 keep
// distinct identifiers that the scorer reads back to the same 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clusterscore {

class ReadNames {
  public:
    std::optional<std::uint32_t> find(std::string_view name) const;
    // Returns the number of `name`, adding it first if it is new.
    std::uint32_t add(std::string_view name);
    std::uint64_t size() const { return starts_.size() - 1; }
    std::string_view name(std::uint32_t number) const {
        return std::string_view(arena_).substr(starts_[number],
                                               starts_[number + 1] - starts_[number]);
    }

  private:
    // The slot holding `name`, or the empty slot where it would go.
    std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
    void grow();

    std::string arena_;
    std::vector<std::uint64_t> starts_{0};  // name n is arena_[starts_[n], starts_[n + 1])
    // 0 = empty; otherwise (hash fragment, never 0) << 32 | number
    std::vector<std::uint64_t> slots_;
};

std::string identifierText(std::uint32_t number);

}  // namespace clusterscore
