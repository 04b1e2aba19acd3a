// The threads of a call: one pool that its callers share, each handing it a batch of
// independent tasks and waiting for them, and `forEachTask`, the one way to run such a batch,
// on the pool in use or on threads of its own.
//
// `ThreadPool pool(threads)` starts `threads` threads, or none for 0 or 1: each batch then runs
// on its caller, in order. `pool.run(count, priority, task)` calls task(i) once for every i in
// [0, count) and returns once all have finished; if tasks threw, it then rethrows the exception
// of the lowest index. Callers on several threads may run batches at once: a free thread takes
// the next task of the batch of lowest `priority`, the earliest of equal ones, so that a batch
// whose result is needed first is not held up behind the others, and within a batch the lower
// indices start first. The caller only waits, so that the pool's threads are all the threads
// that tasks run on. A task must not run a batch on the pool that runs it: every thread could
// then be waiting. When the pool cannot start a thread, those it has take every task.
//
// `forEachTask(count, threads, task)` calls task(i) once for every i in [0, count), on up to
// `threads` threads: each takes the lowest index that none has taken yet, so that tasks listed
// first start first (list the costliest first). It returns once every task has finished; if
// tasks threw, it then rethrows the exception of the lowest index. With one thread (or 0), or
// one task, the tasks run in order on the calling thread, as a loop, which the first exception
// ends. Tasks must not wait for each other.
//
// While an `OnPool` lives on a thread, forEachTask calls on that thread with more than one
// thread hand their tasks to its pool at its priority, so that work of several callers shares
// the pool's threads, the most urgent first, rather than crowding the cores; the caller then
// waits for them. It must not be made on a thread of that pool. Without one, forEachTask runs
// the tasks on the calling thread and threads of its own (util/joined_threads.hpp), as many as
// it can start. `pooledHere()` tells a thread's pool and priority, and an OnPool made from them
// carries that choice to a thread that takes over part of the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

#include "util/joined_threads.hpp"

namespace clusterscore {

class ThreadPool {
  public:
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The threads that tasks run on: the pool's, or 1 for the caller's own.
    unsigned threads() const { return started_ == 0 ? 1 : started_; }

    void run(std::size_t count, unsigned priority, const std::function<void(std::size_t)>& task);

  private:
    struct Batch;
    void serve();

    std::mutex mutex_;
    std::condition_variable work_;  // a batch has a task to take, or the pool is ending
    std::list<Batch*> batches_;     // with tasks left to take, by priority, then arrival
    bool ending_ = false;
    unsigned started_ = 0;
    JoinedThreads threads_;  // last: they start once the rest is ready
};

void forEachTask(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

// The pool that forEachTask hands a thread's tasks to, and at what priority.
struct PooledAt {
    ThreadPool* pool = nullptr;  // none: forEachTask starts threads of its own
    unsigned priority = 0;
};

PooledAt pooledHere();

class OnPool {
  public:
    OnPool(ThreadPool& pool, unsigned priority);
    explicit OnPool(PooledAt choice);
    ~OnPool();
    OnPool(const OnPool&) = delete;
    OnPool& operator=(const OnPool&) = delete;

  private:
    PooledAt outer_;
};

}  // namespace clusterscore
