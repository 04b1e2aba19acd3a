#include "engine/input_threads.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "util/thread_pool.hpp"
#include "util/thread_start.hpp"

namespace clusterscore::report {

std::vector<std::exception_ptr> eachInParallel(std::size_t count, unsigned threads,
                                               const std::function<void(std::size_t)>& work) {
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(std::min<std::size_t>(threads, count));
    for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t) {
        try {
            pool.push_back(startThread(worker));
        } catch (const ThreadStartError&) {
            break;
        }
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
    return errors;
}

RunTasks onThreads(unsigned threads) {
    if (threads <= 1) return {};
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        forEachTask(count, threads, task);
    };
}

}  // namespace clusterscore::report
