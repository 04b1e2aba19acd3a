/*
 * Turns arbitrary bytes into printable ASCII, one byte at a time and without regard to any
 * encoding. Both public functions share one test for printable bytes and one hex escape; they
 * differ in the quotes and in the characters that get a short escape of their own.
 */
#include "io/escape.hpp"

namespace clusterscore {

namespace {

// Takes an unsigned char because a plain char may be signed, which would make bytes from 0x80 up
// negative.
constexpr bool isPrintable(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7f;
}

void appendHexEscape(std::string& text, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    text += "\\x";
    // High digit first: 0x1b gives 1 and then b, so the text gains \x1b.
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
}

}  // namespace

// A backslash passes through as it is, so the result cannot be turned back into the original bytes
// without doubt.
std::string printableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        if (isPrintable(static_cast<unsigned char>(c))) {
            printable += c;
        } else {
            appendHexEscape(printable, static_cast<unsigned char>(c));
        }
    }
    return printable;
}

std::string quoteForMessage(std::string_view bytes, bool truncated) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                if (isPrintable(static_cast<unsigned char>(c))) {
                    quoted += c;
                } else {
                    appendHexEscape(quoted, static_cast<unsigned char>(c));
                }
        }
    }
    quoted += '"';
    if (truncated) quoted += "...";
    return quoted;
}

}  // namespace clusterscore
