// The fast conversion of a plain token: an optional sign and one to ten decimal digits.
//
// `plainToken(begin, end, read)` converts the token [begin, end) eight bytes at a time when it
// is [+-]digits with at most ten digits and within the signed 32-bit range, and returns false
// for any other token, which the general conversion (reader/token_scanner.hpp) then takes. The
// 16 bytes before `end` must be readable, whatever the token's length.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "reader/identifier_range.hpp"

namespace clusterscore {

namespace plain_token_detail {

// Eight bytes from p, the first one in the lowest byte.
inline std::uint64_t loadEight(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of `word` that is not a decimal digit, exact up to and including
// the first such byte (carries and borrows run only towards later bytes, from a non-digit).
constexpr std::uint64_t nonDigitBytes(std::uint64_t word) {
    return ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u;
}

// The value of the first `count` (1 to 8) bytes of `word`, all decimal digits.
constexpr std::uint64_t digitsValue(std::uint64_t word, unsigned count) {
    word = (word - 0x3030303030303030u) << (8 * (8 - count));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
}

}  // namespace plain_token_detail

inline bool plainToken(const char* begin, const char* end, std::uint32_t& read) {
    using namespace plain_token_detail;
    const bool negative = *begin == '-';
    const char* const digits = begin + (negative || *begin == '+');
    const auto count = static_cast<unsigned>(end - digits);
    if (count - 1 >= 10) return false;
    // The 16 bytes that end with the token's last digit, so that where they are loaded from
    // does not wait on the sign; the bytes before the digits are replaced by '0'.
    std::uint64_t first = loadEight(end - 16);
    std::uint64_t last = loadEight(end - 8);
    const std::uint64_t keepFirst = count > 8 ? ~std::uint64_t{0} << (8 * (16 - count)) : 0;
    const std::uint64_t keepLast =
        count >= 8 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (8 * (8 - count));
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    first = (first & keepFirst) | (kZeros & ~keepFirst);
    last = (last & keepLast) | (kZeros & ~keepLast);
    if ((nonDigitBytes(first) | nonDigitBytes(last)) != 0) return false;
    // At most ten digits: only the top two bytes of the first word can be other than '0'.
    const std::uint64_t top = (first >> 48) - 0x3030u;
    const std::uint64_t value =
        ((top & 0xFF) * 10 + (top >> 8)) * 100000000u + digitsValue(last, 8);
    if (value > kMostPositive + negative) return false;
    const auto low = static_cast<std::uint32_t>(value);
    read = negative ? 0u - low : low;
    return true;
}

}  // namespace clusterscore
