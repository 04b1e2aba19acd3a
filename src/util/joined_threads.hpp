// Threads that are always joined: `JoinedThreads` owns the threads it starts and joins every
// one of them when it is destroyed (or at `join`), so that no error on the way, a thread refused
// after others started among them, leaves a joinable std::thread behind to end the process.
//
// `start(f)` runs f on a thread of its own, or throws the ThreadStartError of util/thread_start
// when the system refuses one; the threads started before it run on. `startUpTo(count, f)`
// starts up to `count` threads that each run f and returns how many it got: where the system
// refuses one, the ones there do the work. The owner must see to it that its threads end, as
// it stops whatever they wait on before it joins them.
//
// `runOnThreads(threads, work)` runs work() on the calling thread and on up to `threads - 1`
// threads more, and returns once every one has returned: the way to share a loop over a
// counter among threads. An exception of the caller's work() is rethrown after the others have
// returned; work() on the other threads must catch what it throws.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore {

class JoinedThreads {
  public:
    JoinedThreads() = default;
    ~JoinedThreads() { join(); }
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;

    template <typename F>
    void start(F&& f) {
        // Room first, so that a thread once started always has its place to be joined from.
        threads_.emplace_back();
        try {
            threads_.back() = startThread(std::forward<F>(f));
        } catch (...) {
            threads_.pop_back();
            throw;
        }
    }

    template <typename F>
    std::size_t startUpTo(std::size_t count, const F& f) {
        threads_.reserve(threads_.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                start(f);
            } catch (const ThreadStartError&) {
                return i;  // fewer threads: the ones there do the work
            }
        }
        return count;
    }

    std::size_t size() const { return threads_.size(); }

    void join() {
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};

template <typename Work>
void runOnThreads(unsigned threads, const Work& work) {
    JoinedThreads helpers;
    if (threads > 1) helpers.startUpTo(threads - 1, work);
    work();
}

}  // namespace clusterscore
