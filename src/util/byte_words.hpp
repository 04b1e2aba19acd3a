// Words read from a string's bytes, and the multiplication that mixes them, for hashes.
//
// `loadWord64(p)` and `loadWord32(p)` are the 8 and 4 bytes at `p`, at any alignment, in the
// machine's byte order; `shortWord(p, size)` is the last 0 to 8 bytes of a string as one word,
// read so that, at a given length, every byte counts; `foldedProduct(a, b)` is the 128-bit
// product of a and b, its two halves xored together. fingerprintOf (util/fingerprint.hpp) is
// made of these, as are hashes that never leave the table they serve. Nothing is checked: the
// bytes read must lie inside the string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace clusterscore {

inline std::uint64_t loadWord64(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline std::uint64_t loadWord32(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

inline std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) {
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Two overlapping 4-byte words from 4 bytes on, three of the bytes below that.
inline std::uint64_t shortWord(const char* p, std::size_t size) {
    if (size >= 4) return loadWord32(p) << 32 | loadWord32(p + size - 4);
    if (size == 0) return 0;
    const auto byte = [](char c) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(c));
    };
    return byte(p[0]) << 16 | byte(p[size / 2]) << 8 | byte(p[size - 1]);
}

}  // namespace clusterscore
