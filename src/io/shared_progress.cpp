/*
 * Counts the bytes that several readers deliver and lets one thread print the total. The wrapped
 * readers add to a shared atomic counter, which the thread loads each time it wakes, so reading
 * never waits for the terminal. Readers hold the counter and the stop flag by shared pointer and
 * may outlive the object.
 */
#include "io/shared_progress.hpp"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "io/escape.hpp"
#include "util/thread_start.hpp"

namespace clusterscore {

namespace {
constexpr auto kFirstAfter = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(250);
}  // namespace

SharedProgress::SharedProgress(std::string program, std::size_t inputs)
    : what_(printableText(program) + ": reading " + std::to_string(inputs) +
            (inputs == 1 ? " input: " : " inputs: ")) {
    if (::isatty(STDERR_FILENO) != 1) return;
    try {
        thread_.start([this] {
            std::unique_lock lock(mutex_);
            if (stop_.wait_for(lock, kFirstAfter, [this] { return stopping_; })) return;
            do {
                show();
            } while (!stop_.wait_for(lock, kEvery, [this] { return stopping_; }));
        });
    } catch (const ThreadStartError&) {
        // No thread, no progress: the reading goes on without it.
    }
}

void SharedProgress::show() {
    shown_ = true;
    const std::uint64_t bytes = done_->load(std::memory_order_relaxed);
    // Rounds to the nearest megabyte: 1,499,999 bytes show as 1 and 1,500,000 as 2. The closing
    // escape sequence erases what a longer line left behind.
    const std::string line =
        "\r" + what_ + std::to_string((bytes + 500'000) / 1'000'000) + " MB\x1b[K";
    [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, line.data(), line.size());
}

ByteReader SharedProgress::counting(ByteReader read) {
    if (stoppable_) {
        return [stopped = stopped_, read = std::move(read)](char* buffer, std::size_t capacity) {
            // Checked before each read, so a read already under way finishes first.
            if (stopped->load(std::memory_order_relaxed)) throw ReadingStopped();
            return read(buffer, capacity);
        };
    }
    if (thread_.size() == 0) return read;
    return [done = done_, read = std::move(read)](char* buffer, std::size_t capacity) {
        const std::size_t got = read(buffer, capacity);
        done->fetch_add(got, std::memory_order_relaxed);
        return got;
    };
}

void SharedProgress::clear() {
    if (thread_.size() == 0) return;
    {
        // Without the lock, the flag could change between the thread's test and its wait, and the
        // wake-up would be lost.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    // Joined before `shown_` is read, so no line can follow the blanking.
    thread_.join();
    if (shown_) {
        const std::string blank = "\r\x1b[K";
        [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, blank.data(), blank.size());
    }
}

}  // namespace clusterscore
