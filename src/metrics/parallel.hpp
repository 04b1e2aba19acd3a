// Sharing independent pieces of work among threads, for the metrics.
//
// `forEachTask(count, threads, task)` calls task(i) once for every i in [0, count), on up to
// `threads` threads, the calling thread among them: each thread takes the lowest index that no
// thread has taken yet, so that tasks listed first start first (list the costliest first). It
// returns once every task has finished; if tasks threw, it then rethrows the exception of the
// lowest index. With one thread (or 0), or one task, no thread is started: the tasks run in
// order on the calling thread, as a loop, which the first exception ends. Tasks must not wait
// for each other.
#pragma once

#include <cstddef>
#include <functional>

namespace clusterscore::metrics {

void forEachTask(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace clusterscore::metrics
