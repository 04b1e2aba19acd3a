// The range of the decimal integers that a cluster file's tokens may hold: signed 32-bit, as
// `std::stoi` takes them. Their 32 bits are the unsigned read identifier.
#pragma once

#include <cstdint>

namespace clusterscore {

inline constexpr std::uint64_t kMostPositive = 2147483647u;  // the largest magnitude written bare
inline constexpr std::uint64_t kMostNegative = 2147483648u;  // the largest written with '-'

}  // namespace clusterscore
