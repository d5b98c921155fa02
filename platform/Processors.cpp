/*
 * Counts the processors the calling thread may run on, never less than 1, from its affinity mask,
 * or from the number online when no mask can be read.
 */
#include "platform/Processors.h"

#include <sched.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

namespace platform {

int UsableProcessors() {
    // A mask larger than the default set, for machines with more than 1024.
    for (std::size_t cpus = CPU_SETSIZE; cpus <= (1u << 16); cpus *= 4) {
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        std::vector<unsigned char> storage(bytes);
        auto* set = reinterpret_cast<cpu_set_t*>(storage.data());
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int n = CPU_COUNT_S(bytes, set);
            return n > 0 ? n : 1;
        }
        // EINVAL means the mask was too small, so the next size is tried.
        if (errno != EINVAL) break;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace platform
