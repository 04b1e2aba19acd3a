#include "io/line_scanner.hpp"

namespace clusterscore {

namespace {
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
}  // namespace

LineScanner::LineScanner(ByteReader read, std::size_t maxLength)
    : read_(std::move(read)),
      maxLength_(maxLength),
      capacity_(kBlock),
      buffer_(std::make_unique<char[]>(capacity_)) {}

bool LineScanner::fill() {
    if (ended_) return false;
    if (end_ == capacity_) {
        // The unread bytes fill the buffer: make room, or, when one line fills it, grow it.
        if (start_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        } else {
            capacity_ *= 2;
            auto larger = std::make_unique<char[]>(capacity_);
            std::memcpy(larger.get(), buffer_.get(), end_);
            buffer_ = std::move(larger);
        }
    }
    const std::size_t got = read_(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    end_ += got;
    return true;
}

void LineScanner::skipByteOrderMark() {
    started_ = true;
    while (end_ < kByteOrderMark.size() && fill()) {
    }
    const std::string_view head(buffer_.get(), end_);
    if (head.starts_with(kByteOrderMark)) start_ = kByteOrderMark.size();
}

bool LineScanner::nextAcrossBlocks() {
    if (!started_) {
        skipByteOrderMark();
        return next();
    }
    if (beforeRefill_) beforeRefill_();
    // Keep the line's start, then read until its line feed or the end of the input. Positions
    // are kept relative to start_, since a refill may move the line to the buffer's front.
    if (start_ == end_) start_ = end_ = 0;
    std::size_t searched = end_ - start_;
    bool cut = false;
    const char* feed = nullptr;
    while (fill()) {
        const char* from = buffer_.get() + start_ + searched;
        feed = static_cast<const char*>(std::memchr(from, '\n', end_ - start_ - searched));
        if (feed != nullptr) break;
        searched = end_ - start_;
        if (searched > maxLength_) {
            // Keep the first maxLength_ bytes; drop the rest of the line as it comes.
            cut = true;
            end_ = start_ + maxLength_;
            searched = maxLength_;
        }
    }
    std::size_t length = 0;
    if (feed != nullptr) {
        length = static_cast<std::size_t>(feed - (buffer_.get() + start_));
    } else {
        length = end_ - start_;
        if (length == 0 && !cut) return false;
    }
    const char* begin = buffer_.get() + start_;
    start_ = feed != nullptr ? start_ + length + 1 : end_;
    if (length > maxLength_) {
        length = maxLength_;
        cut = true;
    }
    if (!cut && length > 0 && begin[length - 1] == '\r') --length;
    line_ = std::string_view(begin, length);
    cut_ = cut;
    ++number_;
    return true;
}

}  // namespace clusterscore
