// A read of a named input as the report sorts, places and joins it: 96 bits of its name's
// fingerprint (util/fingerprint.hpp) and its cluster number, 16 bytes.
//
// Reads are ordered by fingerprint; `sameRead` says whether two are one read.
#pragma once

#include <cstdint>

#include "util/fingerprint.hpp"

namespace clusterscore::report {

struct NamedRead {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t cluster;
    friend bool operator<(const NamedRead& a, const NamedRead& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    bool sameRead(const NamedRead& other) const { return high == other.high && low == other.low; }
};

// A read as the buckets hold it: 96 bits of its name's fingerprint, and its cluster.
inline NamedRead namedRead(const Fingerprint& key, std::uint32_t cluster) {
    return NamedRead{key.high, static_cast<std::uint32_t>(key.low >> 32), cluster};
}

}  // namespace clusterscore::report
