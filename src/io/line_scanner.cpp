#include "io/line_scanner.hpp"

#include <algorithm>

#include "io/file_error.hpp"

namespace clusterscore {

namespace {
// The buffer starts at kFirstCapacity and doubles while the input fills it, up to kBlock; past
// that it grows only to hold one line.
constexpr std::size_t kFirstCapacity = std::size_t{1} << 12;
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
constexpr std::size_t kPage = 4096;
}  // namespace

LineScanner::LineScanner(ByteReader read, std::string path, std::size_t maxLength)
    : read_(std::move(read)),
      path_(std::move(path)),
      maxLength_(maxLength),
      capacity_(kFirstCapacity),
      buffer_(capacity_) {}

void LineScanner::tooLong(std::uint64_t bound) const {
    throw InputError(path_, number_ + 1, "line longer than " + std::to_string(bound) + " bytes");
}

bool LineScanner::fill() {
    if (ended_) return false;
    // The kept bytes go just before a page boundary, where the new ones then start: a file's
    // reader takes them straight from the kernel there (io/file_ranges.hpp). That is done when
    // a full-sized buffer is full, and also when a read left it off a boundary while the kept
    // bytes are a short line: otherwise every later read would start off one too. A full
    // buffer that is small still, or that one line fills, grows instead.
    const std::size_t kept = end_ - start_;
    const std::size_t atPage = (kept + kPage - 1) / kPage * kPage;
    const bool full = end_ == capacity_;
    const bool offPage = !full && end_ % kPage != 0 && kept < kPage;
    if (capacity_ >= kBlock && (offPage || (full && start_ > 0))) {
        const std::size_t to = atPage < capacity_ ? atPage - kept : 0;
        std::memmove(buffer_.data() + to, buffer_.data() + start_, kept);
        start_ = to;
        end_ = start_ + kept;
    } else if (full) {
        capacity_ *= 2;
        LargeArray<char> larger(capacity_);
        std::memcpy(larger.data() + atPage - kept, buffer_.data() + start_, kept);
        buffer_ = std::move(larger);
        start_ = atPage - kept;
        end_ = start_ + kept;
    }
    const std::size_t got = read_(buffer_.data() + end_, capacity_ - end_);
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
    const std::string_view head(buffer_.data(), end_);
    if (head.starts_with(kByteOrderMark)) start_ = kByteOrderMark.size();
}

bool LineScanner::nextAcrossBlocks(std::uint64_t longest, int keptMark) {
    if (!started_) {
        skipByteOrderMark();
        return nextOrSkip(longest, keptMark);
    }
    if (beforeRefill_) beforeRefill_();
    if (start_ == end_) start_ = end_ = 0;
    // The line is buffer_[start_, ...), less the `dropped` bytes cut from it after the first
    // maxLength_; positions are relative to start_, since a refill may move the line to the
    // buffer's front.
    std::uint64_t dropped = 0;
    char lastDropped = 0;
    std::size_t searched = 0;
    const char* feed = nullptr;
    const auto boundOf = [&](std::size_t kept) -> std::uint64_t {
        if (longest <= maxLength_ || kept == 0) return maxLength_;
        if (keptMark != kNoMark && static_cast<unsigned char>(buffer_[start_]) == keptMark)
            return maxLength_;
        return longest;
    };
    for (;;) {
        const char* from = buffer_.data() + start_ + searched;
        feed = static_cast<const char*>(std::memchr(from, '\n', end_ - start_ - searched));
        if (feed != nullptr) break;
        const std::size_t kept = end_ - start_;
        const std::uint64_t bound = boundOf(kept);
        // Past the bound even if a carriage return ends it: the line is an error already.
        if (dropped + kept > bound + 1) tooLong(bound);
        if (kept > maxLength_) {
            lastDropped = buffer_[end_ - 1];
            dropped += kept - maxLength_;
            end_ = start_ + maxLength_;
        }
        searched = end_ - start_;
        if (!fill()) break;
    }
    const char* begin = buffer_.data() + start_;
    const std::size_t length =
        feed != nullptr ? static_cast<std::size_t>(feed - begin) : end_ - start_;
    if (feed == nullptr && length == 0 && dropped == 0) return false;
    const std::uint64_t bound = boundOf(length);
    start_ = feed != nullptr ? start_ + length + 1 : end_;
    // Its last byte: kept, or the last one dropped when the line feed came right after a cut.
    const char last = dropped > 0 && length == maxLength_ ? lastDropped
                      : length > 0                        ? begin[length - 1]
                                                          : '\0';
    std::uint64_t total = dropped + length;
    if (last == '\r') --total;
    if (total > bound) tooLong(bound);
    line_ = std::string_view(begin,
                             static_cast<std::size_t>(std::min<std::uint64_t>(total, maxLength_)));
    cut_ = total > maxLength_;
    ++number_;
    return true;
}

}  // namespace clusterscore
