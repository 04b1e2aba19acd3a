// The fast conversion of a plain token: an optional sign and one to ten decimal digits.
//
// `plainToken(begin, end, read)` converts the token [begin, end) eight bytes at a time when it
// is [+-]digits with at most ten digits and within the signed 32-bit range, and returns false
// for any other token, which the general conversion (reader/token_scanner.hpp) then takes. Up
// to 16 bytes from the first digit must be readable, whatever the token's length.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

constexpr std::uint64_t kTenTo[] = {1, 10, 100};
constexpr std::uint64_t kMostPositive = 2147483647u;

}  // namespace plain_token_detail

inline bool plainToken(const char* begin, const char* end, std::uint32_t& read) {
    using namespace plain_token_detail;
    const bool negative = *begin == '-';
    const char* const digits = begin + (negative || *begin == '+');
    const auto count = static_cast<unsigned>(end - digits);
    if (count - 1 >= 10) return false;
    const std::uint64_t word = loadEight(digits);
    std::uint64_t value;
    if (count <= 8) {
        const std::uint64_t ours =
            count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
        if ((nonDigitBytes(word) & ours) != 0) return false;
        value = digitsValue(word, count);
    } else {
        const std::uint64_t next = loadEight(digits + 8);
        const std::uint64_t ours = (std::uint64_t{1} << (8 * (count - 8))) - 1;
        if (nonDigitBytes(word) != 0 || (nonDigitBytes(next) & ours) != 0) return false;
        value = digitsValue(word, 8) * kTenTo[count - 8] + digitsValue(next, count - 8);
    }
    if (value > kMostPositive + negative) return false;
    const auto low = static_cast<std::uint32_t>(value);
    read = negative ? 0u - low : low;
    return true;
}

}  // namespace clusterscore
