#include "convert/read_names.hpp"

#include <functional>
#include <stdexcept>

namespace clusterscore {

namespace {

std::uint64_t hashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

// The upper half of a slot: 32 bits of the hash, made non-zero so that no slot reads as empty.
std::uint64_t fragmentOf(std::uint64_t hash) {
    return ((hash >> 32) | 1) << 32;
}

}  // namespace

std::size_t ReadNames::slotOf(std::string_view name, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t fragment = fragmentOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0) return slot;
        if ((entry & ~std::uint64_t{0xffffffff}) == fragment &&
            this->name(static_cast<std::uint32_t>(entry)) == name) {
            return slot;
        }
    }
}

std::optional<std::uint32_t> ReadNames::find(std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t entry = slots_[slotOf(name, hashOf(name))];
    if (entry == 0) return std::nullopt;
    return static_cast<std::uint32_t>(entry);
}

void ReadNames::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t entry : old) {
        if (entry == 0) continue;
        const std::uint64_t hash = hashOf(name(static_cast<std::uint32_t>(entry)));
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

std::uint32_t ReadNames::add(std::string_view name) {
    // Keep the table at most half full: short probe runs.
    if (2 * (size() + 1) > slots_.size()) grow();
    const std::uint64_t hash = hashOf(name);
    const std::size_t slot = slotOf(name, hash);
    if (slots_[slot] != 0) return static_cast<std::uint32_t>(slots_[slot]);
    if (size() >= (std::uint64_t{1} << 32)) {
        throw std::length_error(
            "more than 4294967296 distinct reads: 32-bit identifiers would repeat");
    }
    const auto number = static_cast<std::uint32_t>(size());
    arena_.append(name);
    starts_.push_back(arena_.size());
    slots_[slot] = fragmentOf(hash) | number;
    return number;
}

std::string identifierText(std::uint32_t number) {
    return std::to_string(static_cast<std::int32_t>(number));
}

}  // namespace clusterscore
