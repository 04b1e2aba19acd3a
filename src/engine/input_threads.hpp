// The threads that a report call reads its inputs on.
//
// A call has one pool (util/thread_pool.hpp), `kMostPoolThreads` threads at most, whose tasks
// every thread of the call hands its work to through an OnPool; its inputs are read beside it.
// `eachInParallel(count, threads, work)` runs work(i) for i in [0, count) on up to `threads`
// threads, the caller's among them (forEachTask's own threads, never the pool's), and returns
// what each threw (null where it threw nothing). The threads take the lowest index left, so
// where fewer can be started the ones there take every index, in order: a task waits only for
// the first one's (the reference's), taken first.
// `onThreads(threads)` shares tasks among up to `threads` threads (util/thread_pool.hpp), or runs
// them in turn for one.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "reader/placements.hpp"

namespace clusterscore::report {

// Inputs are parsed and sorted on at most this many threads, however many are asked for.
constexpr unsigned kMostPoolThreads = 256;

std::vector<std::exception_ptr> eachInParallel(std::size_t count, unsigned threads,
                                               const std::function<void(std::size_t)>& work);

RunTasks onThreads(unsigned threads);

}  // namespace clusterscore::report
