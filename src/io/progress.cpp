/*
 * Counts bytes as a wrapped reader delivers them and redraws the line from within those reads, so
 * there is no timer and a stalled read leaves the line as it was. start() resets the count and
 * clock before each input. The wrapper holds a pointer to its Progress, which must therefore
 * outlive it.
 */
#include "io/progress.hpp"

#include <unistd.h>

#include <utility>

#include "io/escape.hpp"

namespace clusterscore {

namespace {
constexpr auto kFirstAfter = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(250);

// Rounds to the nearest million: 1,499,999 bytes give "1 MB", 1,500,000 give "2 MB".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + 500'000) / 1'000'000) + " MB";
}
}  // namespace

Progress::Progress(std::string program)
    : program_(std::move(program)), terminal_(::isatty(STDERR_FILENO) == 1) {}

void Progress::start(std::string what, std::function<std::uint64_t()> size) {
    what_ = printableText(what);
    size_ = std::move(size);
    done_ = 0;
    started_ = std::chrono::steady_clock::now();
}

ByteReader Progress::counting(ByteReader read) {
    if (!terminal_) return read;
    return [this, read = std::move(read)](char* buffer, std::size_t capacity) {
        const std::size_t got = read(buffer, capacity);
        advance(got);
        return got;
    };
}

void Progress::advance(std::size_t bytes) {
    done_ += bytes;
    const auto now = std::chrono::steady_clock::now();
    // lastShown_ means nothing until a line is up, hence the test of shown_.
    if (now - started_ < kFirstAfter || (shown_ && now - lastShown_ < kEvery)) return;
    lastShown_ = now;
    shown_ = true;
    std::string line = "\r" + program_ + ": " + what_ + ": " + megabytes(done_);
    const std::uint64_t size = size_ ? size_() : 0;
    // A size of 0 is unknown and one below the count is outgrown; both drop the percentage, which
    // so avoids a division by zero and stays within 100.
    if (size >= done_ && size > 0) {
        line += " of " + megabytes(size) + " (" + std::to_string(done_ * 100 / size) + "%)";
    }
    // Erases what a longer earlier line left to the right.
    line += "\x1b[K";
    [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, line.data(), line.size());
}

void Progress::clear() {
    if (!shown_) return;
    shown_ = false;
    const std::string blank = "\r\x1b[K";
    [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, blank.data(), blank.size());
}

}  // namespace clusterscore
