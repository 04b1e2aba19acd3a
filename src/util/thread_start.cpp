#include "util/thread_start.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace clusterscore {

namespace {

const char* threadStartAdvice = "raise the limit on processes (ulimit -u)";

std::string refusal(int error) {
    return std::string("cannot start a thread: ") + std::strerror(error) + "; " + threadStartAdvice;
}

}  // namespace

ThreadStartError::ThreadStartError(int error) : std::runtime_error(refusal(error)), error_(error) {}

void adviseOnThreadStart(const char* advice) {
    threadStartAdvice = advice;
}

namespace thread_start_detail {

std::atomic<std::int64_t> startsLeft{-1};

void countStart() {
    std::int64_t left = startsLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) throw ThreadStartError(EAGAIN);
        if (startsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return;
    }
}

void refused(const std::system_error& error) {
    // std::thread reports errno values in the generic category; anything else is told as EAGAIN,
    // the usual reason, rather than as a number of another category.
    const bool errnoValue = error.code().category() == std::generic_category() ||
                            error.code().category() == std::system_category();
    throw ThreadStartError(errnoValue ? error.code().value() : EAGAIN);
}

}  // namespace thread_start_detail

}  // namespace clusterscore
