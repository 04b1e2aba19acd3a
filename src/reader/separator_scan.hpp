// Finding the separators of a cluster file 64 bytes at a time.
//
// `separatorBits(p)` has bit i set when p[i] is a space or a line feed, for the 64 bytes from
// p, all of which must be readable. With SSE2 (every x86-64) it compares 16 bytes at a time;
// elsewhere it builds the same mask byte by byte.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clusterscore {

constexpr bool isSeparator(char c) {
    return c == ' ' || c == '\n';
}

inline std::uint64_t separatorBits(const char* p) {
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, spaces), _mm_cmpeq_epi8(bytes, lineFeeds));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)))
                << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= static_cast<std::uint64_t>(isSeparator(p[i])) << i;
    return bits;
#endif
}

}  // namespace clusterscore
