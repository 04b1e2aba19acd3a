#include "names/read_names.hpp"

#include <stdexcept>

namespace clusterscore {

void ReadNames::checkRoom(const Fingerprint& key) const {
    if (!table_.find(key)) {
        throw std::length_error(
            "more than 4294967296 distinct reads: 32-bit identifiers would repeat");
    }
}

std::string identifierText(std::uint32_t number) {
    return std::to_string(static_cast<std::int32_t>(number));
}

}  // namespace clusterscore
