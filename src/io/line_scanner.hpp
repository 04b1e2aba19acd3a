// Splitting a converter input into lines, a megabyte at a time.
//
// `LineScanner::next` yields one line at a time without its line feed, and without a carriage
// return just before it; the last line needs no line feed. Lines are numbered from 1. A UTF-8
// byte-order mark at the very start of the input is skipped, since editors on some systems
// write one and it would otherwise stick to the first name. The input is read in large blocks
// and a line is a view into the block, valid until the next call, so that the usual line costs
// one memchr. At most `maxLength` bytes of a line are kept: the rest is read and dropped and
// `cut()` says so, which keeps memory fixed even for a FASTA sequence on one huge line. A
// caller that keeps views of earlier lines sets `beforeRefill`: it runs before the block is
// refilled, the last moment those views are valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "io/byte_source.hpp"

namespace clusterscore {

class LineScanner {
  public:
    static constexpr std::size_t kDefaultMaxLength = std::size_t{1} << 20;

    explicit LineScanner(ByteReader read, std::size_t maxLength = kDefaultMaxLength);

    // Moves to the next line; false at the end of the input.
    bool next() {
        const char* begin = buffer_.get() + start_;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        if (feed == nullptr) return nextAcrossBlocks();
        std::size_t length = static_cast<std::size_t>(feed - begin);
        start_ += length + 1;
        if (length > 0 && begin[length - 1] == '\r') --length;
        line_ = std::string_view(begin, length);
        cut_ = false;
        ++number_;
        return true;
    }

    void beforeRefill(std::function<void()> hook) { beforeRefill_ = std::move(hook); }

    std::string_view line() const { return line_; }
    std::uint64_t number() const { return number_; }
    bool cut() const { return cut_; }

  private:
    bool nextAcrossBlocks();
    // Reads more input after end_; false when the input has ended.
    bool fill();
    void skipByteOrderMark();

    ByteReader read_;
    std::function<void()> beforeRefill_;
    std::size_t maxLength_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0;  // unread bytes are buffer_[start_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;
    bool started_ = false;
    std::string_view line_;
    std::uint64_t number_ = 0;
    bool cut_ = false;
};

}  // namespace clusterscore
