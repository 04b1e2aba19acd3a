#include "util/joined_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

namespace clusterscore {
namespace {

// Threads refused after some started: those that started run their work and are joined when
// the set ends, an error on the way out or not, and the process goes on.
TEST(JoinedThreads, ARefusedStartLeavesTheStartedOnesToBeJoined) {
    for (const std::size_t allowed : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(allowed) + " starts let through");
        std::atomic<int> ran{0};
        try {
            const ThreadStartFaults faults(allowed);
            JoinedThreads threads;
            EXPECT_EQ(threads.startUpTo(5, [&] { ++ran; }), allowed);
            EXPECT_EQ(threads.size(), allowed);
            threads.start([&] { ++ran; });  // refused: the ones started are joined as it leaves
            ADD_FAILURE() << "a start past the faults";
        } catch (const ThreadStartError& error) {
            EXPECT_EQ(error.error(), EAGAIN);
        }
        EXPECT_EQ(ran, static_cast<int>(allowed));
    }
}

// The work runs once on each thread there is, the caller's among them; with none to be had,
// on the caller alone; the caller's exception comes back after the others have returned.
TEST(JoinedThreads, RunOnThreadsRunsTheWorkOnEachThreadItGot) {
    for (const std::size_t allowed : {0, 2, 7}) {
        SCOPED_TRACE(std::to_string(allowed) + " starts let through");
        const ThreadStartFaults faults(allowed);
        std::atomic<int> ran{0};
        runOnThreads(8, [&] { ++ran; });
        EXPECT_EQ(ran, static_cast<int>(allowed) + 1);
    }
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_THROW(runOnThreads(4,
                              [&] {
                                  if (std::this_thread::get_id() == caller)
                                      throw std::runtime_error("caller");
                                  ++finished;
                              }),
                 std::runtime_error);
    EXPECT_EQ(finished, 3);
}

}  // namespace
}  // namespace clusterscore
