// How many cores this process may run on.
//
// `availableCores()` counts the processors in the calling thread's affinity mask (what taskset,
// cpusets and batch schedulers such as SLURM allow), at least 1; where the mask cannot be read,
// the processors online. Programs size their default thread counts by it, so that a job given
// four cores of a large machine starts four threads, not one for every core of the machine.
#pragma once

namespace clusterscore {

unsigned availableCores();

}  // namespace clusterscore
