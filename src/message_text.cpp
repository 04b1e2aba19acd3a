/*
 * Turns raw bytes into one quoted, printable ASCII string, shortened to a limit.
 */
#include "message_text.hpp"

namespace clusterscore {

std::string quoteBytes(std::string_view bytes, std::size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Recorded before the cut, as the size no longer tells afterwards.
    const bool cut = bytes.size() > limit;
    if (cut) bytes = bytes.substr(0, limit);
    std::string text = "\"";
    for (const char c : bytes) {
        // A plain char may be negative, which would break the range test and the kHex indices;
        // byte 0x0a gives \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        }
    }
    text += '"';
    if (cut) text += "...";
    return text;
}

}  // namespace clusterscore
