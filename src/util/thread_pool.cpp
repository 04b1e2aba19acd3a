/*
 * Runs batches of indexed tasks on a shared pool or on threads started for one call. In the pool,
 * run queues a batch that lives on the caller's stack, and serve's threads take its indices under
 * one mutex. forEachTask picks the route: a plain loop for one worker, the pool in the
 * thread-local choice that OnPool sets and restores, or else workers drawing indices from an
 * atomic counter.
 */
#include "util/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

namespace clusterscore {

struct ThreadPool::Batch {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    unsigned priority;
    std::size_t next = 0;      // the lowest index no thread has taken
    std::size_t finished = 0;  // tasks that have returned or thrown
    std::vector<std::exception_ptr> errors;
    std::condition_variable done;
};

ThreadPool::ThreadPool(unsigned threads) {
    if (threads < 2) return;
    started_ = static_cast<unsigned>(threads_.startUpTo(threads, [this] { serve(); }));
}

ThreadPool::~ThreadPool() {
    {
        // Set under the lock, so that a thread which has just found nothing to do cannot miss the
        // wake before it sleeps.
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    threads_.join();
}

void ThreadPool::run(std::size_t count, unsigned priority,
                     const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (started_ == 0) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    Batch batch{&task, count, priority, 0, 0, std::vector<std::exception_ptr>(count), {}};
    std::unique_lock lock(mutex_);
    const auto after = std::find_if(batches_.begin(), batches_.end(),
                                    [&](const Batch* other) { return other->priority > priority; });
    batches_.insert(after, &batch);
    work_.notify_all();
    batch.done.wait(lock, [&] { return batch.finished == batch.count; });
    lock.unlock();
    for (const std::exception_ptr& error : batch.errors)
        if (error) std::rethrow_exception(error);
}

void ThreadPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !batches_.empty(); });
        if (batches_.empty()) return;  // ending, with nothing left to take
        Batch& batch = *batches_.front();
        const std::size_t i = batch.next++;
        if (batch.next == batch.count) batches_.pop_front();
        lock.unlock();
        try {
            (*batch.task)(i);
        } catch (...) {
            batch.errors[i] = std::current_exception();
        }
        lock.lock();
        // The caller may return, and the batch end, as soon as it sees the count complete.
        if (++batch.finished == batch.count) batch.done.notify_one();
    }
}

namespace {

thread_local PooledAt pooled;

}  // namespace

OnPool::OnPool(ThreadPool& pool, unsigned priority) : OnPool(PooledAt{&pool, priority}) {}

OnPool::OnPool(PooledAt choice) : outer_(std::exchange(pooled, choice)) {}

OnPool::~OnPool() {
    // Puts back the choice found on construction, so OnPools must end on the thread that made
    // them, in reverse order.
    pooled = outer_;
}

PooledAt pooledHere() {
    return pooled;
}

void forEachTask(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& task) {
    // 8 threads for 3 tasks give 3 workers, 0 threads count as 1, and no tasks give 0, where the
    // loop does nothing.
    const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    if (pooled.pool != nullptr) {
        // The pool takes the whole batch: threads does not cap how many of its threads take part.
        pooled.pool->run(count, pooled.priority, task);
        return;
    }
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    runOnThreads(static_cast<unsigned>(workers), [&] {
        // Relaxed order is enough, as the counter only has to give each index to one worker.
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                task(i);
            } catch (...) {
                // Kept until the end, so later indices still run, unlike in the loop above.
                errors[i] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace clusterscore
