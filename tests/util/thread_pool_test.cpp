#include "util/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace clusterscore {
namespace {

// Several callers at once, each with batches of its own priority: every task runs exactly once,
// and each call returns only after all of its own tasks have ended.
TEST(ThreadPool, EveryTaskOfEveryCallerRunsOnce) {
    for (const unsigned threads : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ThreadPool pool(threads);
        constexpr std::size_t kCallers = 5, kTasks = 300;
        std::vector<std::vector<std::atomic<int>>> runs(kCallers);
        for (auto& counts : runs)
            counts = std::vector<std::atomic<int>>(kTasks);
        std::vector<int> completeOnReturn(kCallers, 0);
        std::vector<std::thread> callers;
        for (std::size_t c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                for (int round = 0; round < 3; ++round) {
                    pool.run(kTasks, static_cast<unsigned>(kCallers - c),
                             [&](std::size_t i) { ++runs[c][i]; });
                    bool complete = true;
                    for (const auto& count : runs[c])
                        complete = complete && count == round + 1;
                    completeOnReturn[c] += complete;
                }
            });
        }
        for (std::thread& caller : callers)
            caller.join();
        for (std::size_t c = 0; c < kCallers; ++c) {
            EXPECT_EQ(completeOnReturn[c], 3) << "caller " << c;
            for (const auto& count : runs[c])
                EXPECT_EQ(count, 3);
        }
    }
}

// The lowest index's exception comes back, once every task has ended; the pool serves the next
// batch as before.
TEST(ThreadPool, RethrowsTheLowestIndexThatThrewAfterAllEnded) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ThreadPool pool(threads);
        std::atomic<int> ran{0};
        try {
            pool.run(50, 0, [&](std::size_t i) {
                ++ran;
                if (i == 31 || i == 17) throw std::runtime_error("task " + std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task 17");
        }
        // With no thread of its own, the caller's loop ends at the first exception.
        EXPECT_EQ(ran, threads == 1 ? 18 : 50);
        std::atomic<int> after{0};
        pool.run(10, 0, [&](std::size_t) { ++after; });
        EXPECT_EQ(after, 10);
    }
}

TEST(ThreadPool, WithoutThreadsTheCallerRunsTheTasksInOrder) {
    ThreadPool pool(1);
    EXPECT_EQ(pool.threads(), 1u);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    pool.run(5, 3, [&](std::size_t i) {
        order.push_back(i);
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(ThreadPool(6).threads(), 6u);
}

}  // namespace
}  // namespace clusterscore
