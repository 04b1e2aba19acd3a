// Reading an input on a thread of its own, ahead of its parser.
//
// `readAhead(read)` returns a reader of the same bytes that a background thread fills, a block
// of up to 1 MiB at a time (the first ones smaller: 16 KiB, doubling) and at most four blocks
// ahead, so that read(2) and gzip inflation run while the caller parses. An error of the source (an
// `InputError`, say) is thrown from the returned reader's call that reaches the point where it
// happened, as the source would have thrown it. Destroying the reader stops the thread, whether or
// not the input was read to its end. The first `inlineUpTo` bytes (64 KiB unless told) are read on
// the caller's thread, as they are asked for, and the thread and its blocks come only after them: a
// small input costs no thread and no buffer. Tests and fuzz targets pass 0 to start the thread at
// the first read.
#pragma once

#include <cstddef>

#include "io/byte_source.hpp"

namespace clusterscore {

constexpr std::size_t kInlineReadBytes = std::size_t{1} << 16;

ByteReader readAhead(ByteReader read, std::size_t inlineUpTo = kInlineReadBytes);

}  // namespace clusterscore
