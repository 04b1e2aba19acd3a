// Opening an input, the one way every program does it: the file, then gzip detection.
//
// `openInput` opens `path` (io/input_file.hpp: a path that cannot be opened, or is a directory,
// throws `InputError("PATH: reason")` at once) and returns a source of its content, inflated
// when the file is gzip-compressed (io/gzip.hpp). The path "-" stands for standard input, which
// messages call `kStandardInputName`; a caller lets at most one of its inputs be "-". Nothing is
// read until the source's first read, so a caller can open all its inputs, and fail on a wrong
// path, before reading any. The file is read in order and never sought (pipes and /dev/stdin work)
// and is closed when the last copy of the source's reader is destroyed.
#pragma once

#include <string>

#include "io/byte_source.hpp"

namespace clusterscore {

inline constexpr const char* kStandardInputPath = "-";
inline constexpr const char* kStandardInputName = "standard input";

ByteSource openInput(const std::string& path);

}  // namespace clusterscore
