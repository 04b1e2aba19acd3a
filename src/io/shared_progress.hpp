// Saying on a terminal how far the reading of several inputs at once has come.
//
// `SharedProgress` shows, on standard error and only when it is a terminal, one line that a
// thread of its own rewrites four times a second once the reading has taken a second:
// "PROGRAM: reading N inputs: 812 MB". `counting` wraps a byte source, on any thread, so that
// what it reads is counted. `clear` (and the destructor) stops the line and blanks it, so that
// the next message starts on a clean line; when standard error is not a terminal nothing is
// shown, so logs and tests see only the messages.
//
// A library caller that must be able to end a call early (an interpreter's Ctrl-C) makes it
// `SharedProgress(kStoppable)`, which shows nothing: after `stop()`, on any thread, every read
// of a source that `counting` wrapped throws `ReadingStopped`, so that the call ends at its
// inputs' next reads, as on a read error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "io/byte_source.hpp"
#include "util/joined_threads.hpp"

namespace clusterscore {

class ReadingStopped : public std::runtime_error {
  public:
    ReadingStopped() : std::runtime_error("the reading was stopped") {}
};

class SharedProgress {
  public:
    static constexpr struct Stoppable {
    } kStoppable{};
    SharedProgress(std::string program, std::size_t inputs);
    // Shows nothing, wherever standard error goes: for a caller that is not a program's own.
    SharedProgress() = default;
    explicit SharedProgress(Stoppable) : stoppable_(true) {}
    ~SharedProgress() { clear(); }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;

    ByteReader counting(ByteReader read);
    void clear();
    void stop() { stopped_->store(true, std::memory_order_relaxed); }

  private:
    void show();

    std::string what_;
    std::shared_ptr<std::atomic<std::uint64_t>> done_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    bool stoppable_ = false;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool shown_ = false;
    JoinedThreads thread_;  // none where it cannot start, or standard error is no terminal
};

}  // namespace clusterscore
