// Read names and the identifiers written for them.
//
// `ReadNames` numbers names 0, 1, 2, ... in the order they are added and finds a name's number.
// Numbers are 32-bit: adding a name past 2^32 throws `InputError`, since the identifiers would
// repeat. `identifierText` writes a number as a cluster file takes it, a signed 32-bit decimal:
// numbers above 2147483647 come out negative (two's complement), so reads past 2^31 keep
// distinct identifiers that the scorer reads back to the same 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace clusterscore {

class ReadNames {
  public:
    std::optional<std::uint32_t> find(std::string_view name) const;
    // Adds a name not yet held and returns its number.
    std::uint32_t add(std::string_view name);
    std::uint64_t size() const { return byNumber_.size(); }
    const std::string& name(std::uint32_t number) const { return *byNumber_[number]; }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> byName_;
    std::vector<const std::string*> byNumber_;
};

std::string identifierText(std::uint32_t number);

}  // namespace clusterscore
