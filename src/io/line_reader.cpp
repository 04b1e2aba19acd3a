/*
 * Pulls up to 64 KiB at a time from the byte reader into one fixed buffer and cuts lines out of it
 * with memchr. A line that lies whole in the buffer is given as a view into it; one that spans
 * refills or is over length is gathered in held_. Either way the view holds only until the
 * following next().
 */
#include "io/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace clusterscore {

namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 16;
}

LineReader::LineReader(ByteReader read, std::size_t maxLength)
    : read_(std::move(read)),
      maxLength_(maxLength),
      buffer_(std::make_unique<char[]>(kBufferSize)) {}

bool LineReader::fill() {
    if (ended_) return false;
    start_ = 0;
    end_ = read_(buffer_.get(), kBufferSize);
    if (end_ == 0) ended_ = true;
    return end_ > 0;
}

bool LineReader::next() {
    held_.clear();
    cut_ = false;
    bool any = false;  // a byte of this line, or its line feed, was seen
    for (;;) {
        // A refill overwrites the buffer from its front, so it waits until every unread byte has
        // been taken.
        if (start_ == end_ && !fill()) {
            if (!any) return false;
            line_ = held_;
            break;
        }
        any = true;
        const char* begin = buffer_.get() + start_;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        const std::size_t length = feed ? static_cast<std::size_t>(feed - begin) : end_ - start_;
        if (feed && held_.empty() && !cut_ && length <= maxLength_) {
            // The usual case: the whole line is in the buffer.
            line_ = std::string_view(begin, length);
            start_ += length + 1;
            break;
        }
        // held_ never exceeds maxLength_, so this cannot wrap. With a limit of 5 and 3 bytes held,
        // 4 more leave room for 2: two are kept, two dropped.
        const std::size_t room = maxLength_ - held_.size();
        if (length > room) cut_ = true;
        held_.append(begin, std::min(length, room));
        start_ += length;
        if (feed) {
            ++start_;
            line_ = held_;
            break;
        }
    }
    // In a cut line the last kept byte comes from the middle, so a carriage return there is
    // content.
    if (!line_.empty() && line_.back() == '\r' && !cut_) line_.remove_suffix(1);
    ++number_;
    return true;
}

}  // namespace clusterscore
