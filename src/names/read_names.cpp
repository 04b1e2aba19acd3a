/*
 * Once the table holds 2^32 names, lets a name already numbered through and throws for a new one.
 */
#include "names/read_names.hpp"

#include <stdexcept>

namespace clusterscore {

void ReadNames::checkRoom(const Fingerprint& key) const {
    if (!table_.find(key)) {
        throw std::length_error(
            "more than 4294967296 distinct reads: 32-bit identifiers would repeat");
    }
}

}  // namespace clusterscore
