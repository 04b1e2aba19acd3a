#include "engine/input_threads.hpp"

#include "util/thread_pool.hpp"

namespace clusterscore::report {

std::vector<std::exception_ptr> eachInParallel(std::size_t count, unsigned threads,
                                               const std::function<void(std::size_t)>& work) {
    std::vector<std::exception_ptr> errors(count);
    // Each input on a thread of its own, beside the pool that its tasks go to: never on a thread
    // of that pool, which its batches would then wait for.
    const OnPool threadsOfItsOwn(PooledAt{});
    forEachTask(count, threads, [&](std::size_t i) {
        try {
            work(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    return errors;
}

RunTasks onThreads(unsigned threads) {
    if (threads <= 1) return {};
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        forEachTask(count, threads, task);
    };
}

}  // namespace clusterscore::report
