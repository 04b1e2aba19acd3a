#include "util/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore {
namespace {

TEST(ForEachTask, RunsEveryTaskOnceOnAnyNumberOfThreads) {
    // No threads asked for (0), one, fewer than the tasks, more than the tasks.
    for (const unsigned threads : {0u, 1u, 3u, 64u}) {
        std::vector<std::atomic<int>> runs(50);
        forEachTask(runs.size(), threads, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "task " << i << ", threads " << threads;
    }
    forEachTask(0, 4, [](std::size_t) { FAIL() << "a task of none"; });
}

TEST(ForEachTask, RethrowsTheErrorOfTheLowestIndexOnceAllAreDone) {
    for (const unsigned threads : {1u, 4u}) {
        std::atomic<int> finished{0};
        try {
            forEachTask(40, threads, [&](std::size_t i) {
                if (i == 31 || i == 7) throw std::runtime_error("task " + std::to_string(i));
                ++finished;
            });
            ADD_FAILURE() << "nothing thrown, threads " << threads;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task 7") << "threads " << threads;
        }
        // One thread stops at the first error, as a loop would; more finish the others.
        EXPECT_EQ(finished.load(), threads == 1 ? 7 : 38) << "threads " << threads;
    }
}

// Threads refused after some started, or from the first: the threads there, the caller's among
// them, run every task once; on a pool, the pool's do.
TEST(ForEachTask, RunsEveryTaskOnTheThreadsThatStart) {
    for (const std::size_t allowed : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(allowed) + " starts let through");
        std::vector<std::atomic<int>> runs(300);
        {
            const ThreadStartFaults faults(allowed);
            forEachTask(runs.size(), 8, [&](std::size_t i) { ++runs[i]; });
            ThreadPool pool(8);
            const OnPool onPool(pool, 0);
            forEachTask(runs.size(), 8, [&](std::size_t i) { ++runs[i]; });
        }
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 2) << "task " << i;
    }
}

}  // namespace
}  // namespace clusterscore
