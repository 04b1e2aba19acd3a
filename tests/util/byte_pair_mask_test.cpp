#include "util/byte_pair_mask.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace clusterscore {
namespace {

// Bytes where the pairs' bytes are common, among their neighbours in value and bytes with the
// top bit set, which a signed comparison could take for them.
std::string randomBytes(std::mt19937& random, std::size_t size) {
    const char alphabet[] = {'\t',   '\n', ' ', '\t', '\n',   ' ',    '\r',   '\x08', '\x0b',
                             '\x1f', '!',  'a', '#',  '\x89', '\x8a', '\xa0', '\xff'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string bytes(size, 'x');
    for (char& c : bytes)
        c = alphabet[pick(random)];
    return bytes;
}

// The vector masks and the word and byte loops that stand in for them on other targets agree,
// for a table's separators and a cluster file's, over every count of bytes.
template <char A, char B>
void everyWayOfMaskingAgrees(unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        const std::string bytes = randomBytes(random, 64);
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            if (bytes[i] == A || bytes[i] == B) expected |= std::uint64_t{1} << i;
        }
        ASSERT_EQ((bytePairMask64<A, B>(bytes.data())), expected) << round;
        ASSERT_EQ((bytePairMaskPortable<A, B>(bytes.data(), 64)), expected) << round;
        const std::size_t count = static_cast<std::size_t>(round) % 65;
        const std::uint64_t below =
            count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        ASSERT_EQ((bytePairMaskPortable<A, B>(bytes.data(), count)), expected & below) << round;
        // The byte loop that big-endian targets use for all of it.
        ASSERT_EQ((bytePairMaskByBytes<A, B>(bytes.data(), count)), expected & below) << round;
    }
}

TEST(BytePairMask, EveryWayOfMaskingAgrees) {
    everyWayOfMaskingAgrees<'\t', '\n'>(7);
    everyWayOfMaskingAgrees<' ', '\n'>(8);
}

}  // namespace
}  // namespace clusterscore
