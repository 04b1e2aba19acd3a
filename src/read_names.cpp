/*
 * Hands out read numbers in the order names first arrive, with a map from name to number and a
 * vector back to the names.
 */
#include "read_names.hpp"

#include "cluster_file.hpp"

namespace clusterscore {

std::optional<std::uint32_t> ReadNames::find(std::string_view name) const {
    const auto found = byName_.find(name);
    if (found == byName_.end()) return std::nullopt;
    return found->second;
}

std::uint32_t ReadNames::add(std::string_view name) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
    if (byNumber_.size() >= kLimit) {
        throw InputError("more than 4294967296 distinct reads: 32-bit identifiers would repeat");
    }
    const auto number = static_cast<std::uint32_t>(byNumber_.size());
    const auto [where, added] = byName_.emplace(std::string(name), number);
    if (!added) return where->second;
    // Rehashing moves no map element, so the pointer to the key stays valid as more names are
    // added.
    byNumber_.push_back(&where->first);
    return number;
}

std::string identifierText(std::uint32_t number) {
    return std::to_string(static_cast<std::int32_t>(number));
}

}  // namespace clusterscore
