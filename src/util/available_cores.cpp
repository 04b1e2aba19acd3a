/*
 * Prefers the affinity count, falling back to the standard library's.
 */
#include "util/available_cores.hpp"

#include <algorithm>
#include <thread>

#include "system/processor_affinity.hpp"

namespace clusterscore {

unsigned availableCores() {
    if (const unsigned allowed = affinityProcessors(); allowed > 0) return allowed;
    // hardware_concurrency() may return 0, hence the floor.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace clusterscore
