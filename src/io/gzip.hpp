// Reading input that may be gzip-compressed.
//
// `decompressingReader` wraps a raw byte source. It reads the first two bytes: when they are the
// gzip magic (1f 8b) the returned reader yields the inflated content, every member of a
// multi-member file in turn (`cat a.gz b.gz` reads as the two contents one after the other);
// otherwise it yields the raw bytes unchanged, the peeked ones included. The source is read
// strictly in order and never sought, so pipes work. A compressed stream that is corrupt, has a
// bad checksum, ends early or is followed by bytes that are not another gzip member throws
// `InputError("PATH: corrupt or truncated gzip data")`; read errors of the source pass through.
// Memory stays fixed: one input buffer and the inflater's state, whatever the input's size.
// The inflater is isa-l's igzip or zlib, chosen when the project is configured (io/inflater.hpp);
// both behave the same.
#pragma once

#include <string>

#include "io/byte_source.hpp"

namespace clusterscore {

// `path` names the input in error messages only.
ByteReader decompressingReader(ByteReader raw, std::string path);

}  // namespace clusterscore
