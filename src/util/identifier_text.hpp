// A read's number as a cluster file writes it: a signed 32-bit decimal.
//
// Numbers above 2147483647 come out negative (two's complement), since cluster files take
// signed 32-bit decimals; the scorer reads them back to the same 32 bits, so reads past 2^31
// keep distinct identifiers. `writeIdentifier` writes at `out`, which has room for
// `kIdentifierBytes`, and returns the end; `identifierText` gives the same as a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace clusterscore {

inline constexpr std::size_t kIdentifierBytes = 11;  // "-2147483648"

inline char* writeIdentifier(char* out, std::uint32_t number) {
    std::uint32_t magnitude = number;
    if (static_cast<std::int32_t>(number) < 0) {
        *out++ = '-';
        magnitude = 0u - number;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

inline std::string identifierText(std::uint32_t number) {
    char text[kIdentifierBytes];
    return std::string(text, writeIdentifier(text, number));
}

}  // namespace clusterscore
