#include "util/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace clusterscore {
namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::string text;  // asUtf8Text's
};

// Well-formed UTF-8 passes as it is; every byte that does not start a well-formed character
// becomes the Latin-1 character of its number, alone, so that what follows it is read afresh.
TEST(Utf8Text, KeepsValidCharactersAndReadsOtherBytesAsLatin1) {
    const Case cases[] = {
        {"ascii and controls", std::string("a\tb\0c\x7f", 6), std::string("a\tb\0c\x7f", 6)},
        {"two, three and four bytes", "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80"},
        {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"a lone 0xff",
         "a\xff"
         "b",
         "a\xc3\xbf"
         "b"},
        {"Latin-1 text", "caf\xe9", "caf\xc3\xa9"},
        {"a stray continuation byte", "\x80", "\xc2\x80"},
        {"a lead byte cut short at the end", "a\xe2\x80", "a\xc3\xa2\xc2\x80"},
        {"a lead byte before ascii",
         "\xc3"
         "a",
         "\xc3\x83"
         "a"},
        {"an overlong slash", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        {"a bad byte, then a good character", "\xff\xc3\xa9", "\xc3\xbf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(asUtf8Text(c.bytes), c.text);
        // What comes out is well formed, character by character.
        for (std::size_t at = 0; at < c.text.size();) {
            const std::size_t length = utf8SequenceLength(c.text, at);
            ASSERT_GT(length, 0u) << "at " << at;
            at += length;
        }
    }
}

// Every byte from 0x80 to 0xff on its own is one Latin-1 character, and the text of all 256
// reads back to the same bytes when taken as code points.
TEST(Utf8Text, EveryByteAloneRoundTripsAsItsCodePoint) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const std::string text = asUtf8Text(bytes);
    std::string back;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        ASSERT_TRUE(length == 1 || length == 2) << "at " << at;
        const auto lead = static_cast<unsigned char>(text[at]);
        back += static_cast<char>(
            length == 1 ? lead
                        : ((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3F));
        at += length;
    }
    EXPECT_EQ(back, bytes);
}

}  // namespace
}  // namespace clusterscore
