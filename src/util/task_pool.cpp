/*
 * Queues batches from several callers and lets a fixed set of threads take their tasks one index
 * at a time. run links a Batch on its own stack into the shared list and sleeps; serve takes an
 * index from the front batch, runs the task with the mutex released, then counts it, and the last
 * count wakes the caller. mutex_ guards the list, the ending flag and the batches' counters.
 */
#include "util/task_pool.hpp"

#include <algorithm>
#include <exception>

#include "util/thread_start.hpp"

namespace clusterscore {

struct TaskPool::Batch {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    unsigned priority;
    std::size_t next = 0;      // the lowest index no thread has taken
    std::size_t finished = 0;  // tasks that have returned or thrown
    std::vector<std::exception_ptr> errors;
    std::condition_variable done;
};

TaskPool::TaskPool(unsigned threads) {
    if (threads < 2) return;
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        try {
            threads_.push_back(startThread([this] { serve(); }));
        } catch (const ThreadStartError&) {
            break;  // fewer threads: the ones there take every task
        }
    }
}

TaskPool::~TaskPool() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TaskPool::run(std::size_t count, unsigned priority,
                   const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (threads_.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    Batch batch{&task, count, priority, 0, 0, std::vector<std::exception_ptr>(count), {}};
    std::unique_lock lock(mutex_);
    // Stops at the first batch of a higher number, so equal priorities keep arrival order: a 1
    // joining 0, 1, 2 goes just before the 2.
    const auto after = std::find_if(batches_.begin(), batches_.end(),
                                    [&](const Batch* other) { return other->priority > priority; });
    batches_.insert(after, &batch);
    work_.notify_all();
    batch.done.wait(lock, [&] { return batch.finished == batch.count; });
    lock.unlock();
    for (const std::exception_ptr& error : batch.errors)
        if (error) std::rethrow_exception(error);
}

void TaskPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !batches_.empty(); });
        if (batches_.empty()) return;  // ending, with nothing left to take
        Batch& batch = *batches_.front();
        const std::size_t i = batch.next++;
        // Off the list once its last index is taken, though tasks may still run: the batch
        // outlives them because its caller waits on finished, not next.
        if (batch.next == batch.count) batches_.pop_front();
        lock.unlock();
        try {
            (*batch.task)(i);
        } catch (...) {
            // Needs no lock: each index has its own slot, read only once the count is complete.
            batch.errors[i] = std::current_exception();
        }
        lock.lock();
        // The caller may return, and the batch end, as soon as it sees the count complete.
        if (++batch.finished == batch.count) batch.done.notify_one();
    }
}

}  // namespace clusterscore
