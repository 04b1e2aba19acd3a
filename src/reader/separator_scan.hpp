// Finding the separators of a cluster file 64 bytes at a time.
//
// `separatorBits(p)` has bit i set when p[i] is a space or a line feed, for the 64 bytes from
// p, all of which must be readable (util/byte_pair_mask.hpp: SSE2 where the target has it, the
// same bits without it).
#pragma once

#include <cstdint>

#include "util/byte_pair_mask.hpp"

namespace clusterscore {

constexpr bool isSeparator(char c) {
    return c == ' ' || c == '\n';
}

inline std::uint64_t separatorBits(const char* p) {
    return bytePairMask64<' ', '\n'>(p);
}

}  // namespace clusterscore
