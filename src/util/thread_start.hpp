// Starting threads, and saying plainly when the system will not start one.
//
// `startThread(f)` is `std::thread(f)`, and `startAsync(f)` is `std::async(std::launch::async,
// f)`, except that a thread the system refuses (std::system_error, most often EAGAIN at the
// limit on a user's processes) throws a `ThreadStartError`, whose text says what failed and
// what to do: "cannot start a thread: REASON; ADVICE". ADVICE is "raise the limit on processes
// (ulimit -u)" unless the program's main sets its own with `adviseOnThreadStart` before any
// thread starts (the report's advice names --threads). Where the work may as well run on the thread
// that waits for it, `asyncOrDeferred(parallel, f)` starts a thread when `parallel` is set and
// one can be had, and otherwise defers f to the first wait, as std::launch::deferred does.
//
// `startDetached(f)` starts f on a thread that is never joined, one that lasts as long as the
// process. Every other thread is owned by a JoinedThreads (util/joined_threads.hpp), which joins
// it however its owner ends: std::thread's destructor would end the process on a joinable
// thread that an error left behind.
//
// Tests make starts fail without a limit: `ThreadStartFaults(k)` lets the next k starts through
// and refuses every later one (EAGAIN), for as long as it lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace clusterscore {

class ThreadStartError : public std::runtime_error {
  public:
    explicit ThreadStartError(int error);
    int error() const { return error_; }

  private:
    int error_;
};

// `advice` must live as long as the program (a string literal).
void adviseOnThreadStart(const char* advice);

namespace thread_start_detail {
// Starts left before an injected failure; negative: none is injected.
extern std::atomic<std::int64_t> startsLeft;
// Throws a ThreadStartError when an injected failure is due.
void countStart();
[[noreturn]] void refused(const std::system_error& error);
}  // namespace thread_start_detail

template <typename F>
std::thread startThread(F&& f) {
    thread_start_detail::countStart();
    try {
        return std::thread(std::forward<F>(f));
    } catch (const std::system_error& error) {
        thread_start_detail::refused(error);
    }
}

template <typename F>
void startDetached(F&& f) {
    startThread(std::forward<F>(f)).detach();
}

template <typename F>
auto startAsync(F&& f) {
    thread_start_detail::countStart();
    try {
        return std::async(std::launch::async, std::forward<F>(f));
    } catch (const std::system_error& error) {
        thread_start_detail::refused(error);
    }
}

template <typename F>
auto asyncOrDeferred(bool parallel, F f) {
    if (parallel) {
        try {
            return startAsync(f);
        } catch (const ThreadStartError&) {
        }
    }
    return std::async(std::launch::deferred, std::move(f));
}

class ThreadStartFaults {
  public:
    explicit ThreadStartFaults(std::size_t allowed) {
        thread_start_detail::startsLeft = static_cast<std::int64_t>(allowed);
    }
    ~ThreadStartFaults() { thread_start_detail::startsLeft = -1; }
    ThreadStartFaults(const ThreadStartFaults&) = delete;
    ThreadStartFaults& operator=(const ThreadStartFaults&) = delete;
};

}  // namespace clusterscore
