/*
 * Checks how bytes are escaped for messages, in a quoted form and in an unquoted one that can be
 * applied twice, and how file errors use this: what() shows the escaped path while path() returns
 * it unchanged.
 */
#include "io/escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/file_error.hpp"

namespace clusterscore {
namespace {

TEST(QuoteForMessage, EscapesEverythingButPrintableAscii) {
    EXPECT_EQ(quoteForMessage("ab1"), "\"ab1\"");
    EXPECT_EQ(quoteForMessage("a\"b\\"), "\"a\\\"b\\\\\"");
    // The length is given because the literal starts with a zero byte, which would otherwise end
    // it at once.
    EXPECT_EQ(quoteForMessage(std::string_view("\0\t\r\n\x7f\x80\xff", 7)),
              "\"\\x00\\t\\r\\x0a\\x7f\\x80\\xff\"");
    EXPECT_EQ(quoteForMessage("abc", true), "\"abc\"...");
    // Cutting to three bytes adds the dots outside the quotes.
    EXPECT_EQ(quoteBytes("abcdef", 3), "\"abc\"...");
}

TEST(PrintableText, EscapesControlAndNonAsciiBytesOnly) {
    EXPECT_EQ(printableText("dir/a b.txt"), "dir/a b.txt");
    EXPECT_EQ(printableText("\x1b[31mred\n\xc3\xa9"), "\\x1b[31mred\\x0a\\xc3\\xa9");
    // Escaped text is left as it is, so a message may pass through twice.
    EXPECT_EQ(printableText(printableText("\x07")), "\\x07");
}

TEST(FileError, BuildsPathAndLineMessagesWithTheNameEscaped) {
    const InputError onLine("runs/\x1b.txt", 12, "bad thing");
    EXPECT_STREQ(onLine.what(), "runs/\\x1b.txt:12: bad thing");
    EXPECT_EQ(onLine.path(), "runs/\x1b.txt");
    EXPECT_EQ(onLine.line(), 12u);
    EXPECT_EQ(onLine.reason(), "bad thing");
    EXPECT_STREQ(OutputError("out", "No space left on device").what(),
                 "out: No space left on device");
}

}  // namespace
}  // namespace clusterscore
