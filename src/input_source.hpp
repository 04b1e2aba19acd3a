// Opening an input file for sequential reading, gzip or not.
//
// `openInputReader` opens `path` and returns a reader of its content, inflated when the file
// is gzip-compressed (see compressed_input.hpp). A file that cannot be opened, or is a
// directory, throws `InputError("PATH: reason")`; so does a failed read later on. The file is
// read in order and never sought (pipes and /dev/stdin work) and is closed when the last copy of
// the reader is destroyed.
#pragma once

#include <string>

#include "cluster_file.hpp"

namespace clusterscore {

ByteReader openInputReader(const std::string& path);

}  // namespace clusterscore
