#pragma once
// The processors this process may run on.

namespace platform {

// How many processors the affinity mask lets this process use (taskset,
// cgroup cpusets); the online count when the mask cannot be read; at least 1.
int UsableProcessors();

}  // namespace platform
