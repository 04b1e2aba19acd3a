#include "io/line_scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/file_error.hpp"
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

// Each line as "TEXT" or "TEXT(cut)", read from `text` `step` bytes at a time, then the error
// if one ended the reading. With `longest`, lines are read by `nextOrSkip(longest, keptMark)`.
std::vector<std::string> linesOf(const std::string& text, std::size_t step,
                                 std::size_t maxLength = LineScanner::kDefaultMaxLength,
                                 std::uint64_t longest = 0, int keptMark = LineScanner::kNoMark) {
    LineScanner lines(test_support::textReader(text, step), "in.txt", maxLength);
    std::vector<std::string> out;
    try {
        while (longest == 0 ? lines.next() : lines.nextOrSkip(longest, keptMark)) {
            EXPECT_EQ(lines.number(), out.size() + 1);
            out.push_back(shown(lines.line()) + (lines.cut() ? "(cut)" : ""));
        }
    } catch (const InputError& error) {
        out.push_back(error.what());
        return out;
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

// Lines longer than a block are read whole; a line past the bound is an error, or with
// `nextOrSkip` is cut, up to its own bound, whatever the reads' sizes.
TEST(LineScanner, LongLinesSpanBlocksOrAreBounded) {
    const std::string big(3 << 20, 'x');
    const std::string limit(1 << 20, 'y');
    struct Case {
        std::string text;
        std::size_t maxLength;
        std::uint64_t longest;  // 0: next()
        int keptMark;
        Lines lines;
    };
    const std::string tooLong2 = "in.txt:2: line longer than 1048576 bytes";
    const Case cases[] = {
        {"a\n" + big + "\nb\n", 4 << 20, 0, LineScanner::kNoMark, {"a", "x*3145728", "b"}},
        {"a\n" + big + "\r\nb", 4 << 20, 0, LineScanner::kNoMark, {"a", "x*3145728", "b"}},
        {"a\n" + big + "\nb", 1 << 20, 0, LineScanner::kNoMark, {"a", tooLong2}},
        // endless as far as the scanner can tell: the error comes without the line's end
        {"a\n" + big, 1 << 20, 0, LineScanner::kNoMark, {"a", tooLong2}},
        // exactly at the bound, with or without a carriage return, and one byte past it
        {limit + "\n" + limit + "\r\nz",
         1 << 20,
         0,
         LineScanner::kNoMark,
         {"y*1048576", "y*1048576", "z"}},
        {limit + "z\r\n",
         1 << 20,
         0,
         LineScanner::kNoMark,
         {"in.txt:1: line longer than 1048576 bytes"}},
        {"abcd\r\nabcde\n",
         4,
         0,
         LineScanner::kNoMark,
         {"abcd", "in.txt:2: line longer than 4 bytes"}},
        {"abcd\nabcd\r", 4, 0, LineScanner::kNoMark, {"abcd", "abcd"}},
        // skipped long lines keep their first maxLength bytes
        {"a\n" + big + "\nb", 1 << 20, 4 << 20, LineScanner::kNoMark, {"a", "x*1048576(cut)", "b"}},
        {big, 1 << 20, 4 << 20, LineScanner::kNoMark, {"x*1048576(cut)"}},
        {"abcdefgh\r\nij\n", 4, 100, LineScanner::kNoMark, {"abcd(cut)", "ij"}},
        {"abcd\r\nabcde\r\n", 4, 5, LineScanner::kNoMark, {"abcd", "abcd(cut)"}},
        // ... up to their own bound
        {"abcdefgh\nij\n", 4, 7, LineScanner::kNoMark, {"in.txt:1: line longer than 7 bytes"}},
        {"ab\n" + big,
         4,
         1000,
         LineScanner::kNoMark,
         {"ab", "in.txt:2: line longer than 1000 bytes"}},
        // a line that starts with the mark is held to maxLength
        {"abcdefgh\n>bcd\n>bcdefgh\n",
         4,
         100,
         '>',
         {"abcd(cut)", ">bcd", "in.txt:3: line longer than 4 bytes"}},
        {"ab\n>" + big, 4, 1 << 30, '>', {"ab", "in.txt:2: line longer than 4 bytes"}},
    };
    for (const Case& c : cases) {
        for (const std::size_t step : {1 << 16, 1 << 20, 1 << 22}) {
            SCOPED_TRACE(std::to_string(c.text.size()) + " bytes by " + std::to_string(step));
            EXPECT_EQ(linesOf(c.text, step, c.maxLength, c.longest, c.keptMark), c.lines);
        }
    }
    for (const std::size_t step : {1, 3}) {
        EXPECT_EQ(linesOf("abcdefgh\r\nij\n", step, 4, 100), (Lines{"abcd(cut)", "ij"}));
        EXPECT_EQ(linesOf("abcd\r\nabcde\n", step, 4),
                  (Lines{"abcd", "in.txt:2: line longer than 4 bytes"}));
    }
}

// Endless input without a line feed ends in the error once the bound is passed: the scanner
// reads no more than a little past it.
TEST(LineScanner, EndlessLineEndsInTheError) {
    std::uint64_t given = 0;
    const ByteReader zeros = [&](char* buffer, std::size_t capacity) {
        std::memset(buffer, 0, capacity);
        given += capacity;
        return capacity;
    };
    LineScanner lines(zeros, "/dev/zero");
    EXPECT_THROW(lines.next(), InputError);
    EXPECT_LE(given, std::uint64_t{4} << 20);
    LineScanner skipping(zeros, "/dev/zero", 100);
    given = 0;
    try {
        skipping.nextOrSkip(std::uint64_t{8} << 20, LineScanner::kNoMark);
        ADD_FAILURE() << "an endless line was read";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "/dev/zero:1: line longer than 8388608 bytes");
    }
    EXPECT_LE(given, std::uint64_t{10} << 20);
}

// Once the buffer has grown to its block, every refill asks for bytes at a page boundary, even
// when the read before ended off one: a file's range reader takes them straight from the kernel
// only there. The buffer keeps its size all the while, and the lines are those of the text.
TEST(LineScanner, RefillsStartOnPageBoundaries) {
    std::string text;
    for (std::uint64_t i = 0; text.size() < (std::size_t{6} << 20); ++i)
        text.append("read").append(std::to_string(i * 7919 % 100003)).append("\tcluster\n");
    Lines expected;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t feed = text.find('\n', from);
        expected.push_back(text.substr(from, feed - from));
        from = feed + 1;
    }
    // Past the first 3 MiB, reads that end at a line's end, each followed by one of a few bytes
    // of the next line: the buffer is then empty, and a read leaves a short line at its start.
    const auto lineByLine = [&text](std::size_t offset, std::size_t capacity) {
        const std::size_t feed = text.find('\n', offset);
        const std::size_t wanted =
            offset % 2 != 0 ? feed + 1 - offset : std::min<std::size_t>(3, feed - offset);
        return std::min(capacity, std::max<std::size_t>(1, wanted));
    };
    const std::vector<std::function<std::size_t(std::size_t, std::size_t)>> sizes = {
        [](std::size_t, std::size_t capacity) {
            return std::min<std::size_t>(capacity, (1 << 18) + 3);
        },
        [](std::size_t, std::size_t capacity) { return std::min<std::size_t>(capacity, 300001); },
        lineByLine,
    };
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        SCOPED_TRACE(k);
        std::size_t given = 0;    // bytes
        std::size_t offPage = 0;  // refills after the first 3 MiB that started off a page
        std::size_t largest = 0;  // of the capacities asked for
        LineScanner lines(
            [&](char* buffer, std::size_t capacity) {
                largest = std::max(largest, capacity);
                if (given == text.size()) return std::size_t{0};
                std::size_t got = std::min(capacity, text.size() - given);
                if (given >= (std::size_t{3} << 20)) {
                    offPage += reinterpret_cast<std::uintptr_t>(buffer) % 4096 != 0;
                    got = std::min(got, sizes[k](given, capacity));
                }
                std::memcpy(buffer, text.data() + given, got);
                given += got;
                return got;
            },
            "in.txt");
        Lines got;
        while (lines.next())
            got.push_back(std::string(lines.line()));
        EXPECT_EQ(got, expected);
        // A read that ends off a page leaves the next one off it only while the kept line is
        // a page or more, which these lines never are.
        EXPECT_EQ(offPage, 0u);
        EXPECT_LE(largest, std::size_t{1} << 20);
    }
}

}  // namespace
}  // namespace clusterscore
