/*
 * Backs the numbering of reads with its limit check, name lookup and identifier text.
 */
#include "convert/read_names.hpp"

#include <stdexcept>

namespace clusterscore {

void ReadNames::checkRoom(const Fingerprint& key) const {
    // A known name needs no new number, so it passes even when all are used.
    if (!table_.find(key)) {
        throw std::length_error(
            "more than 4294967296 distinct reads: 32-bit identifiers would repeat");
    }
}

std::string_view ReadNames::name(std::uint32_t number) const {
    if (!keep_) throw std::logic_error("ReadNames::name: the names are not kept");
    // With ends 3 and 5, name 1 starts at 3 and is 2 long.
    const std::uint64_t start = number == 0 ? 0 : keptEnds_.at(number - 1);
    return std::string_view(kept_).substr(start, keptEnds_.at(number) - start);
}

std::string identifierText(std::uint32_t number) {
    return std::to_string(static_cast<std::int32_t>(number));
}

}  // namespace clusterscore
