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

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_words.hpp"

namespace clusterscore {

struct Fingerprint {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

namespace fingerprint_detail {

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
    std::uint64_t a = kKeys[0] ^ foldedProduct(bytes.size() ^ kKeys[1], kKeys[2]);
    std::uint64_t b = kKeys[3] ^ foldedProduct(bytes.size() ^ kKeys[4], kKeys[5]);
    const auto mix = [&](std::uint64_t x, std::uint64_t y) {
        const std::uint64_t nextA = foldedProduct(x ^ kKeys[1] ^ a, y ^ kKeys[2]);
        const std::uint64_t nextB = foldedProduct(y ^ kKeys[4] ^ b, x ^ kKeys[6]);
        a = nextA ^ (b << 23 | b >> 41);
        b = nextB ^ (a >> 7);
    };
    while (left > 16) {
        mix(loadWord64(p), loadWord64(p + 8));
        p += 16;
        left -= 16;
    }
    // The last 1 to 16 bytes, read so that, at a given length, every byte counts.
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (left > 8) {
        x = loadWord64(p);
        y = loadWord64(p + left - 8);
    } else {
        x = shortWord(p, left);
    }
    mix(x, y);
    return Fingerprint{avalanche(a ^ foldedProduct(b, kKeys[7])),
                       avalanche(b ^ foldedProduct(a ^ kKeys[0], kKeys[3]))};
}

}  // namespace clusterscore
