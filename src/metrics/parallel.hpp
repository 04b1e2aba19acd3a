// Sharing independent pieces of work among threads, for the metrics.
//
// `forEachTask(count, threads, task)` calls task(i) once for every i in [0, count), on up to
// `threads` threads, the calling thread among them: each thread takes the lowest index that no
// thread has taken yet, so that tasks listed first start first (list the costliest first). It
// returns once every task has finished; if tasks threw, it then rethrows the exception of the
// lowest index. With one thread (or 0), or one task, no thread is started: the tasks run in
// order on the calling thread, as a loop, which the first exception ends. Tasks must not wait
// for each other.
//
// While an `OnPool` lives on a thread, forEachTask calls on that thread with more than one
// thread hand their tasks to its pool (util/task_pool.hpp) at its priority instead of starting
// threads, so that work of several callers shares the pool's threads, the most urgent first,
// rather than crowding the cores; the caller then waits for them. It must not be made on a
// thread of that pool. `tasksPoolHere()` tells a thread's choice, and an OnPool made from it
// carries that choice to a thread that takes over part of the work.
#pragma once

#include <cstddef>
#include <functional>

#include "util/task_pool.hpp"

namespace clusterscore::metrics {

void forEachTask(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

struct TasksPool {
    TaskPool* pool = nullptr;  // none: forEachTask starts threads of its own
    unsigned priority = 0;
};

TasksPool tasksPoolHere();

class OnPool {
  public:
    OnPool(TaskPool& pool, unsigned priority);
    explicit OnPool(TasksPool choice);
    ~OnPool();
    OnPool(const OnPool&) = delete;
    OnPool& operator=(const OnPool&) = delete;

  private:
    TaskPool* outer_;
    unsigned outerPriority_;
};

}  // namespace clusterscore::metrics
