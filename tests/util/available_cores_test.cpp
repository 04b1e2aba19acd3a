#include "util/available_cores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#if CLUSTERSCORE_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

namespace clusterscore {
namespace {

#if CLUSTERSCORE_HAVE_SCHED_GETAFFINITY
// A process held to some of the machine's cores (taskset, a cpuset, a batch job) counts only
// those.
TEST(AvailableCores, CountsTheCoresTheProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned all = availableCores();
    EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&allowed)));
    EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));

    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(availableCores(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(availableCores(), all);
}
#else
// Without a mask to read, the processors online.
TEST(AvailableCores, CountsTheProcessorsOnline) {
    EXPECT_EQ(availableCores(), std::max(1u, std::thread::hardware_concurrency()));
}
#endif

}  // namespace
}  // namespace clusterscore
