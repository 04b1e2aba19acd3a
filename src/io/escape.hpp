// Showing bytes that come from outside (file names, tokens, read names) in messages.
//
// One rule for every program: printable ASCII stays as it is and every other byte is written as
// \xHH, so that nothing a file or an argument holds can drive or flood the terminal. Quoted
// texts (`quoteForMessage`, `quoteBytes`) also escape the quote and the backslash, show tab and
// carriage return as \t and \r, and mark a cut with "..." after the closing quote. Every result
// is plain printable ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clusterscore {

// `text` with every byte that is not printable ASCII written as \xHH.
std::string printableText(std::string_view text);

// `bytes` between double quotes, escaped; `truncated` adds "..." to say that more followed.
std::string quoteForMessage(std::string_view bytes, bool truncated = false);

// `bytes` quoted, cut at `limit` bytes.
inline std::string quoteBytes(std::string_view bytes, std::size_t limit = 200) {
    return quoteForMessage(bytes.substr(0, limit), bytes.size() > limit);
}

}  // namespace clusterscore
