// Where either of two byte values stands in up to 64 bytes, as a bit mask: the separators of a
// cluster file (space, line feed) and of a table (tab, line feed), found 64 bytes at a time.
//
// `bytePairMask64<A, B>(p)` has bit i set when p[i] is A or B, for the 64 bytes from p, all of
// which must be readable: 16 bytes a comparison with SSE2 (every x86-64), and elsewhere
// `bytePairMaskPortable<A, B>(p, 64)`. That one takes any count of bytes up to 64, reads none
// past them, and gives the same bits on every target: eight bytes a word where the target is
// little-endian, a byte at a time (`bytePairMaskByBytes`) where it is not.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clusterscore {

template <char A, char B>
std::uint64_t bytePairMaskByBytes(const char* p, std::size_t count) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool found = p[i] == A || p[i] == B;
        bits |= static_cast<std::uint64_t>(found) << i;
    }
    return bits;
}

namespace byte_pair_mask_detail {

// Eight bytes in a 64-bit word: the top bit of each byte that is zero after the xor with A or
// with B (exact: no carry crosses a byte), then those eight bits gathered into the low byte by
// one multiplication, whose partial products never meet.
template <char A, char B>
std::uint64_t wordMask(const char* p) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const auto zeros = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & ~kLow7; };
    const std::uint64_t found = zeros(word ^ (static_cast<unsigned char>(A) * kOnes)) |
                                zeros(word ^ (static_cast<unsigned char>(B) * kOnes));
    return ((found >> 7) * 0x0102040810204080ULL) >> 56;
}

}  // namespace byte_pair_mask_detail

template <char A, char B>
std::uint64_t bytePairMaskPortable(const char* p, std::size_t count) {
    if constexpr (std::endian::native != std::endian::little) {
        return bytePairMaskByBytes<A, B>(p, count);
    } else {
        std::uint64_t bits = 0;
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8)
            bits |= byte_pair_mask_detail::wordMask<A, B>(p + i) << i;
        if (i < count) bits |= bytePairMaskByBytes<A, B>(p + i, count - i) << i;
        return bits;
    }
}

template <char A, char B>
std::uint64_t bytePairMask64(const char* p) {
#if defined(__SSE2__)
    const __m128i as = _mm_set1_epi8(A);
    const __m128i bs = _mm_set1_epi8(B);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, as), _mm_cmpeq_epi8(bytes, bs));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(found)))
                << (16 * i);
    }
    return bits;
#else
    return bytePairMaskPortable<A, B>(p, 64);
#endif
}

}  // namespace clusterscore
