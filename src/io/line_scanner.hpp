// Splitting a converter input into lines, a block at a time, every line of bounded length.
//
// `LineScanner::next` yields one line at a time without its line feed, and without a carriage
// return just before it; the last line needs no line feed. Lines are numbered from 1. A UTF-8
// byte-order mark at the very start of the input is skipped, since editors on some systems
// write one and it would otherwise stick to the first name. A line is a view into the scanner's
// buffer, valid until the next call, so that the usual line costs one memchr. The buffer starts
// small and grows to a megabyte as the input proves longer, so a small input costs little. It is
// page-aligned, and a refill keeps the unread bytes just before a page boundary, so that the
// new ones land on one (a file's range reader takes them straight from the kernel there).
// `unread` and `take` let a caller split the lines wholly in the buffer itself.
//
// Every line has a bound, so that memory and time stay bounded even on endless input without a
// line feed (/dev/zero): a line longer than `maxLength` bytes throws
// `InputError("PATH:LINE: line longer than N bytes")` as soon as the scanner has read past the
// bound, without reading the rest of the line. `nextOrSkip` allows longer lines, such as the
// sequence lines of a FASTA file, up to `longest` bytes: of such a line only the first
// `maxLength` bytes are kept, the rest is read and dropped and `cut()` says so; a line that
// starts with `keptMark` is held to `maxLength` all the same (a FASTA header among sequences).
// A caller that keeps views of earlier lines sets `beforeRefill`: it runs before the buffer is
// refilled, the last moment those views are valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "io/byte_source.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore {

class LineScanner {
  public:
    static constexpr std::size_t kDefaultMaxLength = std::size_t{1} << 20;
    // No line is held to `maxLength` for starting with this.
    static constexpr int kNoMark = -1;

    LineScanner(ByteReader read, std::string path, std::size_t maxLength = kDefaultMaxLength);

    // Moves to the next line; false at the end of the input. Throws on a line longer than
    // `maxLength`.
    bool next() { return nextOrSkip(maxLength_, kNoMark); }
    // The same, but a line up to `longest` bytes (unless it starts with `keptMark`) is passed
    // over: its first `maxLength` bytes are the line, and `cut()` is set.
    bool nextOrSkip(std::uint64_t longest, int keptMark) {
        const char* begin = buffer_.data() + start_;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        if (feed == nullptr) return nextAcrossBlocks(longest, keptMark);
        std::size_t length = static_cast<std::size_t>(feed - begin);
        if (length > maxLength_) return nextAcrossBlocks(longest, keptMark);
        start_ += length + 1;
        if (length > 0 && begin[length - 1] == '\r') --length;
        line_ = std::string_view(begin, length);
        cut_ = false;
        ++number_;
        return true;
    }

    // For a caller that splits lines itself where it can: the bytes read and not yet taken as
    // lines (none before the first line), and `take(length)`, which takes the first `length` of
    // them as the next line, as `next` would. The byte after them must be a line feed, and
    // `length` at most `maxLength`.
    std::string_view unread() const {
        return started_ ? std::string_view(buffer_.data() + start_, end_ - start_)
                        : std::string_view();
    }
    void take(std::size_t length) {
        const char* begin = buffer_.data() + start_;
        start_ += length + 1;
        if (length > 0 && begin[length - 1] == '\r') --length;
        line_ = std::string_view(begin, length);
        cut_ = false;
        ++number_;
    }
    std::size_t maxLength() const { return maxLength_; }

    void beforeRefill(std::function<void()> hook) { beforeRefill_ = std::move(hook); }

    std::string_view line() const { return line_; }
    std::uint64_t number() const { return number_; }
    bool cut() const { return cut_; }

  private:
    bool nextAcrossBlocks(std::uint64_t longest, int keptMark);
    // Reads more input after end_; false when the input has ended.
    bool fill();
    void skipByteOrderMark();
    [[noreturn]] void tooLong(std::uint64_t bound) const;

    ByteReader read_;
    std::string path_;
    std::function<void()> beforeRefill_;
    std::size_t maxLength_;
    std::size_t capacity_;
    // Page-aligned (a large array of a page or more starts on one), as readers of files take
    // bytes straight from the kernel into aligned room.
    LargeArray<char> buffer_;
    std::size_t start_ = 0;  // unread bytes are buffer_[start_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;
    bool started_ = false;
    std::string_view line_;
    std::uint64_t number_ = 0;
    bool cut_ = false;
};

}  // namespace clusterscore
