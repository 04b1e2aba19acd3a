// Compressing a block of bytes as one whole gzip member.
//
// `appendGzipMember(data, out)` appends to `out` a complete gzip member (header, deflate
// stream, CRC and length) that inflates to `data`. Members written one after another make one
// gzip file, which gzip and every inflater read as the concatenation of their contents, so
// that blocks can be compressed on several threads and written in order. It compresses at a
// fast level, since what it writes is a table written once for scripts to read. The library is
// the one the build inflates with (isa-l's igzip, or zlib): the compressed bytes depend on it,
// what they inflate to never does.
#pragma once

#include <string>
#include <string_view>

namespace clusterscore {

void appendGzipMember(std::string_view data, std::string& out);

}  // namespace clusterscore
