// A fixed set of threads that several callers share, each handing it a batch of independent
// tasks and waiting for them.
//
// `TaskPool pool(threads)` starts `threads` threads, or none for 0 or 1: each batch then runs
// on its caller, in order. `pool.run(count, priority, task)` calls task(i) once for every i in
// [0, count) and returns once all have finished; if tasks threw, it then rethrows the exception
// of the lowest index. Callers on several threads may run batches at once: a free thread takes
// the next task of the batch of lowest `priority`, the earliest of equal ones, so that a batch
// whose result is needed first is not held up behind the others, and within a batch the lower
// indices start first. The caller only waits, so that the pool's threads are all the threads
// that tasks run on. A task must not run a batch on the pool that runs it: every thread could
// then be waiting. When the pool cannot start a thread, those it has take every task.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace clusterscore {

class TaskPool {
  public:
    explicit TaskPool(unsigned threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The threads that tasks run on: the pool's, or 1 for the caller's own.
    unsigned threads() const {
        return threads_.empty() ? 1 : static_cast<unsigned>(threads_.size());
    }

    void run(std::size_t count, unsigned priority, const std::function<void(std::size_t)>& task);

  private:
    struct Batch;
    void serve();

    std::mutex mutex_;
    std::condition_variable work_;  // a batch has a task to take, or the pool is ending
    std::list<Batch*> batches_;     // with tasks left to take, by priority, then arrival
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace clusterscore
