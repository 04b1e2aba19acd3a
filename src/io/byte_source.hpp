// The byte-source interface that every reader of the programs reads through.
//
// A `ByteReader` fills `buffer` with up to `capacity` bytes and returns how many; 0 means the
// end of the input, and every later call returns 0 too. A source that cannot be read throws
// `InputError` (io/file_error.hpp). Sources are read strictly in order and never sought, so
// pipes work. A `ByteSource` is a reader with the name that messages give its input, and with
// `knownSize`, the size of the content where the source knows it: a regular file read as it is
// (not inflated), once the first read has shown that; 0 otherwise. `knownSize` may be called
// from any thread while another reads, as a progress line does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace clusterscore {

using ByteReader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

struct ByteSource {
    std::string name;
    ByteReader read;
    std::function<std::uint64_t()> knownSize = [] { return std::uint64_t{0}; };
};

}  // namespace clusterscore
