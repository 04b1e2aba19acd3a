// Quoting bytes from input files for error messages.
//
// `quoteBytes` wraps `bytes` in double quotes: printable ASCII stays as it is, a quote or backslash
// is preceded by a backslash, tab and carriage return read \t and \r, and every other byte
// (control bytes, bytes of non-ASCII text) is written \xHH. A text longer than `limit` bytes is
// cut there and followed by "...". The result is always plain printable ASCII, so a hostile
// input can neither flood the terminal nor drive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clusterscore {

std::string quoteBytes(std::string_view bytes, std::size_t limit = 200);

}  // namespace clusterscore
