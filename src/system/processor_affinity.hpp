// The processors that this process may run on, as the system tells them.
//
// `affinityProcessors()` counts the processors in the calling thread's affinity mask
// (sched_getaffinity, Linux: what taskset, cpusets and batch schedulers such as SLURM allow);
// 0 where the mask cannot be read or the system has none to read (POSIX has no such call),
// for the caller to count the processors online instead.
#pragma once

namespace clusterscore {

unsigned affinityProcessors() noexcept;

}  // namespace clusterscore
