// Splitting a byte source into lines.
//
// `LineReader::next` yields one line at a time without its line feed; a carriage return just
// before the line feed is dropped too, so files written with CRLF line ends read the same. The
// last line needs no line feed; an empty input has no line. Lines are numbered from 1. At most
// `maxLength` bytes of a line are kept: the rest is read and dropped and `cut()` says so, which
// keeps memory fixed even for a FASTA sequence written on one huge line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/byte_source.hpp"

namespace clusterscore {

class LineReader {
  public:
    static constexpr std::size_t kDefaultMaxLength = std::size_t{1} << 20;

    explicit LineReader(ByteReader read, std::size_t maxLength = kDefaultMaxLength);

    // Moves to the next line; false at the end of the input.
    bool next();

    std::string_view line() const { return line_; }
    std::uint64_t number() const { return number_; }
    bool cut() const { return cut_; }

  private:
    bool fill();

    ByteReader read_;
    std::size_t maxLength_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0;  // unread bytes are buffer_[start_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;
    std::string held_;  // the current line, when it spans buffer refills
    std::string_view line_;
    std::uint64_t number_ = 0;
    bool cut_ = false;
};

}  // namespace clusterscore
