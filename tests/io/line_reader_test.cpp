/*
 * Feeds text to the reader in chunks of a chosen size and compares the lines that come back, so
 * that a result depending on where a read ends shows as a failure. A helper drains the reader into
 * strings, checking the numbering as it goes, and a table of short texts runs through it. The last
 * test drives the reader directly over a line of 200,000 bytes.
 */
#include "io/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// Every line, with "~" appended when it was cut.
std::vector<std::string> lines(const std::string& text, std::size_t chunk, std::size_t max) {
    LineReader reader(test_support::textReader(text, chunk), max);
    std::vector<std::string> out;
    while (reader.next()) {
        EXPECT_EQ(reader.number(), out.size() + 1);
        out.push_back(std::string(reader.line()) + (reader.cut() ? "~" : ""));
    }
    // The end must hold when asked again.
    EXPECT_FALSE(reader.next());
    return out;
}

TEST(LineReader, SplitsAtLineFeeds) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\nb\r\n\r\n", {"a", "b", ""}},
        {"a\rb\n", {"a\rb"}},
        {"0123456789\n01234567890123\nabc", {"0123456789", "0123456789~", "abc"}},
    };
    for (const Case& c : cases) {
        // One byte at a time puts the \r and \n of a pair in separate reads; 1 << 16 takes each
        // text whole.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
            SCOPED_TRACE(c.text + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(lines(c.text, chunk, 10), c.expected);
        }
    }
}

TEST(LineReader, LongLinesSpanBufferRefills) {
    const std::string longLine(200'000, 'y');
    LineReader reader(test_support::textReader("x\n" + longLine + "\r\nz"));
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), longLine);
    EXPECT_FALSE(reader.cut());
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), "z");
    EXPECT_EQ(reader.number(), 3u);
}

}  // namespace
}  // namespace clusterscore
