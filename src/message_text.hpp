// Quoting bytes from input files for error messages.
//
// `quoteBytes` quotes `bytes` with the reader's `quoteForMessage` (printable ASCII as is, quote
// and backslash escaped, tab and carriage return as \t and \r, every other byte as \xHH) after
// cutting it at `limit` bytes, a cut marked by "...". The result is plain printable ASCII, so a
// hostile input can neither flood the terminal nor drive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cluster_file.hpp"

namespace clusterscore {

inline std::string quoteBytes(std::string_view bytes, std::size_t limit = 200) {
    return quoteForMessage(bytes.substr(0, limit), bytes.size() > limit);
}

}  // namespace clusterscore
