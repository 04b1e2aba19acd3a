// Sorting 64-bit values by a range of their bits.
//
// `radixSortBits` sorts `n` values by bits [lowBit, highBit) with a stable least-significant-
// digit radix sort of 11-bit digits (values equal in those bits keep their order), skipping any
// digit that all values share, and by insertion when there are few. `scratch` must hold `n`
// values; the result is in `data`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clusterscore {

void radixSortBits(std::uint64_t* data, std::uint64_t* scratch, std::size_t n, int lowBit,
                   int highBit);

}  // namespace clusterscore
