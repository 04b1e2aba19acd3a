#include "io/line_scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// A line as the tests write it: long lines of one repeated byte as "x*LENGTH".
std::string shown(std::string_view line) {
    if (line.size() > 64 && line.find_first_not_of(line[0]) == std::string_view::npos) {
        return std::string(1, line[0]) + "*" + std::to_string(line.size());
    }
    return std::string(line);
}

// Each line as "TEXT" or "TEXT(cut)", read from `text` `step` bytes at a time.
std::vector<std::string> linesOf(const std::string& text, std::size_t step,
                                 std::size_t maxLength = LineScanner::kDefaultMaxLength) {
    LineScanner lines(test_support::textReader(text, step), maxLength);
    std::vector<std::string> out;
    while (lines.next()) {
        EXPECT_EQ(lines.number(), out.size() + 1);
        out.push_back(shown(lines.line()) + (lines.cut() ? "(cut)" : ""));
    }
    EXPECT_FALSE(lines.next()) << "the end stays the end";
    return out;
}

using Lines = std::vector<std::string>;

TEST(LineScanner, SplitsLikeTheTextSays) {
    const std::string bom = "\xef\xbb\xbf";
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n\r\n", {"a", "b", ""}},
        {"a\rb\n", {"a\rb"}},
        {bom, {}},
        {bom + "a\n" + bom + "b\n", {"a", bom + "b"}},
        {"\xef\xbb"
         "a\n",
         {"\xef\xbb"
          "a"}},
        {"\n" + bom, {"", bom}},
    };
    for (const Case& c : cases) {
        for (const std::size_t step : {1, 2, 7, 1 << 16}) {
            SCOPED_TRACE(c.text + " by " + std::to_string(step));
            EXPECT_EQ(linesOf(c.text, step), c.lines);
        }
    }
}

// Lines longer than a block, and lines cut at the limit, whatever the reads' sizes.
TEST(LineScanner, LongLinesSpanBlocksOrAreCut) {
    const std::string big(3 << 20, 'x');
    EXPECT_EQ(linesOf("a\n" + big + "\nb\n", 1 << 16, 4 << 20), (Lines{"a", "x*3145728", "b"}));
    EXPECT_EQ(linesOf("a\n" + big + "\r\nb", 1 << 16, 4 << 20), (Lines{"a", "x*3145728", "b"}));
    EXPECT_EQ(linesOf("a\n" + big + "\nb", 1 << 16), (Lines{"a", "x*1048576(cut)", "b"}));
    EXPECT_EQ(linesOf(big, 1 << 20), (Lines{"x*1048576(cut)"}));
    EXPECT_EQ(linesOf("abcdefgh\r\nij\n", 3, 4), (Lines{"abcd(cut)", "ij"}));
}

}  // namespace
}  // namespace clusterscore
