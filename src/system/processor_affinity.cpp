/*
 * Counts the processors in the calling thread's affinity mask; 0 means the count is unknown,
 * including when the call fails.
 */
#include "system/processor_affinity.hpp"

#include <sched.h>

namespace clusterscore {

unsigned affinityProcessors() noexcept {
#if CLUSTERSCORE_HAVE_SCHED_GETAFFINITY
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return 0;
}

}  // namespace clusterscore
