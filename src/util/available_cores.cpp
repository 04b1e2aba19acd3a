/*
 * Reads the affinity mask on Linux; a failed call or empty mask falls through to
 * hardware_concurrency(), whose 0 for unknown becomes 1.
 */
#include "util/available_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace clusterscore {

unsigned availableCores() {
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace clusterscore
