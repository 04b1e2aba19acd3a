/*
 * Runs numbered tasks as a plain loop, on a chosen pool or on newly started threads, tried in that
 * order. The choice of pool is thread-local: an OnPool swaps it in and puts the outer one back
 * when destroyed, so OnPools must nest and end on the thread that made them.
 */
#include "metrics/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore::metrics {

namespace {

thread_local TaskPool* tasksPool = nullptr;
thread_local unsigned tasksPriority = 0;

}  // namespace

OnPool::OnPool(TaskPool& pool, unsigned priority) : OnPool(TasksPool{&pool, priority}) {}

OnPool::OnPool(TasksPool choice)
    : outer_(std::exchange(tasksPool, choice.pool)),
      outerPriority_(std::exchange(tasksPriority, choice.priority)) {}

TasksPool tasksPoolHere() {
    return {tasksPool, tasksPriority};
}

OnPool::~OnPool() {
    tasksPool = outer_;
    tasksPriority = outerPriority_;
}

void forEachTask(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& task) {
    const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    if (tasksPool != nullptr) {
        tasksPool->run(count, tasksPriority, task);
        return;
    }
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Relaxed order is enough: the counter only hands out distinct indexes, and the joins make
        // the tasks' writes visible to the caller.
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                task(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    // Reserved before any thread starts, so that push_back cannot fail to allocate while holding a
    // running thread, whose destruction unjoined would end the program.
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) {
        try {
            pool.push_back(startThread(work));
        } catch (const ThreadStartError&) {
            break;  // fewer threads: the ones there take every task
        }
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace clusterscore::metrics
