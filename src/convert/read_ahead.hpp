// Reading an input on a thread of its own, ahead of its parser.
//
// `readAhead(read)` returns a reader of the same bytes that a background thread fills, a block
// of up to 1 MiB at a time and at most four blocks ahead, so that read(2) and gzip inflation run
// while the caller parses. An error of the source (an `InputError`, say) is thrown from the
// returned reader's call that reaches the point where it happened, as the source would have
// thrown it. Destroying the reader stops the thread, whether or not the input was read to its
// end.
#pragma once

#include "io/byte_source.hpp"

namespace clusterscore {

ByteReader readAhead(ByteReader read);

}  // namespace clusterscore
