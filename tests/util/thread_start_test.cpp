#include "util/thread_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/thread_pool.hpp"

namespace clusterscore {
namespace {

// Past the starts let through, a start throws the error that the message is made of, and the
// threads started before it run as ever.
TEST(ThreadStart, RefusedPastTheStartsLetThrough) {
    std::atomic<int> ran{0};
    std::vector<std::thread> started;
    {
        const ThreadStartFaults faults(2);
        started.push_back(startThread([&] { ++ran; }));
        started.push_back(startThread([&] { ++ran; }));
        try {
            started.push_back(startThread([&] { ++ran; }));
            ADD_FAILURE() << "a third thread started";
        } catch (const ThreadStartError& error) {
            EXPECT_EQ(error.error(), EAGAIN);
            EXPECT_EQ(std::string(error.what()),
                      "cannot start a thread: Resource temporarily unavailable; raise the limit "
                      "on processes (ulimit -u)");
        }
        EXPECT_THROW(startAsync([] { return 1; }), ThreadStartError);
    }
    for (std::thread& thread : started)
        thread.join();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(startAsync([] { return 7; }).get(), 7) << "starts again once the faults are gone";
}

// Work that can wait for its waiter runs there when no thread can be had, as it would deferred.
TEST(ThreadStart, AsyncOrDeferredRunsOnTheWaiterWithoutAThread) {
    const ThreadStartFaults faults(0);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    std::future<int> result = asyncOrDeferred(true, [&] {
        ranOn = std::this_thread::get_id();
        return 5;
    });
    EXPECT_EQ(result.get(), 5);
    EXPECT_EQ(ranOn, caller);
}

// A pool that got only some of its threads, or none, runs every task of every batch once.
TEST(ThreadStart, APoolWithTheThreadsItGotRunsEveryTask) {
    for (const std::size_t got : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(got) + " threads started");
        std::vector<std::atomic<int>> runs(500);
        {
            std::unique_ptr<ThreadPool> pool;
            {
                const ThreadStartFaults faults(got);
                pool = std::make_unique<ThreadPool>(8);
            }
            EXPECT_EQ(pool->threads(), std::max<std::size_t>(got, 1));
            pool->run(runs.size(), 0, [&](std::size_t i) { ++runs[i]; });
        }
        for (const auto& count : runs)
            EXPECT_EQ(count, 1);
    }
}

}  // namespace
}  // namespace clusterscore
