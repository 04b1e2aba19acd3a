// 128-bit fingerprints of byte strings, for telling names apart without keeping them.
//
// `fingerprintOf(bytes)` mixes the bytes, in 16-byte blocks, through two lanes of 64 x 64 ->
// 128-bit multiplications with distinct keys, each block folded into both lanes, and finishes
// each lane with its own avalanche; the length enters both lanes first, so strings of
// different lengths never feed the same words. The result behaves as a random 128-bit value
// for any set of distinct strings that was not built to defeat it: among n strings, two share
// a fingerprint with probability about n^2 / 2^129 (below 2^-64 for n = 2^32). It is not a
// cryptographic hash. Fingerprints are the same on every run and machine of one byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace clusterscore {

struct Fingerprint {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

namespace fingerprint_detail {

__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t load64(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline std::uint64_t load32(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The product of a and b, its two halves folded together.
inline std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The last 0 to 8 bytes of a string as one word, read so that, at a given length, every byte
// counts: two overlapping 4-byte words from 4 bytes on, three of the bytes below that.
inline std::uint64_t shortWord(const char* p, std::size_t size) {
    if (size >= 4) return load32(p) << 32 | load32(p + size - 4);
    if (size == 0) return 0;
    const auto byte = [](char c) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(c));
    };
    return byte(p[0]) << 16 | byte(p[size / 2]) << 8 | byte(p[size - 1]);
}

inline std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

constexpr std::uint64_t kKeys[8] = {
    0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL, 0x589965cc75374cc3ULL,
    0x1d8e4e27c47d124fULL, 0x9e3779b97f4a7c15ULL, 0xd6e8feb86659fd93ULL, 0xbf58476d1ce4e5b9ULL,
};

}  // namespace fingerprint_detail

inline Fingerprint fingerprintOf(std::string_view bytes) {
    using namespace fingerprint_detail;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t a = kKeys[0] ^ fold(bytes.size() ^ kKeys[1], kKeys[2]);
    std::uint64_t b = kKeys[3] ^ fold(bytes.size() ^ kKeys[4], kKeys[5]);
    const auto mix = [&](std::uint64_t x, std::uint64_t y) {
        const std::uint64_t nextA = fold(x ^ kKeys[1] ^ a, y ^ kKeys[2]);
        const std::uint64_t nextB = fold(y ^ kKeys[4] ^ b, x ^ kKeys[6]);
        a = nextA ^ (b << 23 | b >> 41);
        b = nextB ^ (a >> 7);
    };
    while (left > 16) {
        mix(load64(p), load64(p + 8));
        p += 16;
        left -= 16;
    }
    // The last 1 to 16 bytes, read so that, at a given length, every byte counts.
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (left > 8) {
        x = load64(p);
        y = load64(p + left - 8);
    } else {
        x = shortWord(p, left);
    }
    mix(x, y);
    return Fingerprint{avalanche(a ^ fold(b, kKeys[7])),
                       avalanche(b ^ fold(a ^ kKeys[0], kKeys[3]))};
}

}  // namespace clusterscore
