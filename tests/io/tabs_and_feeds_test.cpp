#include "io/tabs_and_feeds.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace clusterscore {
namespace {

// Bytes where tabs and line feeds are common, among their neighbours in value and bytes with
// the top bit set.
std::string randomBytes(std::mt19937& random, std::size_t size) {
    const char alphabet[] = {'\t',   '\n', '\t', '\n',   '\r',  '\x08',
                             '\x0b', 'a',  '#',  '\x89', '\x8a'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string bytes(size, ' ');
    for (char& c : bytes)
        c = alphabet[pick(random)];
    return bytes;
}

// Every tab and feed in order, whatever the length and wherever the 64-byte windows end.
TEST(TabsAndFeeds, GivesEachInOrderThenTheEnd) {
    std::mt19937 random(11);
    for (std::size_t size = 0; size < 300; ++size) {
        // Copied to a buffer of its own size, so that a read past the end shows under ASan.
        const std::string text = randomBytes(random, size);
        const std::vector<char> held(text.begin(), text.end());
        const std::string_view bytes(held.data(), held.size());
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\t' || bytes[i] == '\n') expected.push_back(i);
        }
        TabsAndFeeds found(bytes);
        std::vector<std::size_t> seen;
        for (std::size_t at = found.next(); at != size; at = found.next())
            seen.push_back(at);
        EXPECT_EQ(seen, expected) << size;
        EXPECT_EQ(found.next(), size);
    }
}

}  // namespace
}  // namespace clusterscore
