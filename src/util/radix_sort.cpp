/*
 * Sorts short inputs in place by insertion; for longer ones it counts every digit in one pass,
 * then moves the values between the two arrays once per digit that differs, lowest digit first.
 * Each pass keeps the order the earlier ones made, which is what makes the last one finish the
 * sort.
 */
#include "util/radix_sort.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace clusterscore {

namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
constexpr int kMaxDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kInsertionSortMax = 48;

}  // namespace

void radixSortBits(std::uint64_t* data, std::uint64_t* scratch, std::size_t n, int lowBit,
                   int highBit) {
    const int bits = highBit - lowBit;
    // A shift by 64 is undefined, so the full width gets its mask separately.
    const std::uint64_t keyMask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const auto keyOf = [lowBit, keyMask](std::uint64_t value) {
        return (value >> lowBit) & keyMask;
    };
    if (n <= kInsertionSortMax) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint64_t value = data[i];
            std::size_t j = i;
            // The strict comparison keeps equal keys in their order.
            for (; j > 0 && keyOf(data[j - 1]) > keyOf(value); --j)
                data[j] = data[j - 1];
            data[j] = value;
        }
        return;
    }
    const int digits = (bits + kDigitBits - 1) / kDigitBits;
    std::array<std::array<std::size_t, kDigitValues>, kMaxDigits> counts;
    for (int d = 0; d < digits; ++d)
        counts[d].fill(0);
    // One count serves all passes, since reordering values does not change how often a digit
    // occurs.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keyOf(data[i]);
        for (int d = 0; d < digits; ++d)
            ++counts[d][(key >> (d * kDigitBits)) & (kDigitValues - 1)];
    }
    std::uint64_t* from = data;
    std::uint64_t* to = scratch;
    for (int d = 0; d < digits; ++d) {
        auto& start = counts[d];
        // A digit that every value shares leaves the order as it is.
        if (std::find(start.begin(), start.end(), n) != start.end()) continue;
        // Turns counts into first positions: 2, 0, 3 become 0, 2, 2.
        std::size_t sum = 0;
        for (std::size_t& slot : start)
            sum += std::exchange(slot, sum);
        const int shift = d * kDigitBits;
        for (std::size_t i = 0; i < n; ++i) {
            to[start[(keyOf(from[i]) >> shift) & (kDigitValues - 1)]++] = from[i];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in scratch.
    if (from != data) std::memcpy(data, from, n * sizeof(std::uint64_t));
}

}  // namespace clusterscore
