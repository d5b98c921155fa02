#include "engine/CopyThreads.h"

#include <algorithm>
#include <atomic>

#include "platform/Processors.h"

namespace {
std::atomic<int> fixedCount{0};
const int kMaxCopyThreads = 64;
}

int CopyThreadCount() {
    if (int n = fixedCount.load(std::memory_order_relaxed); n > 0) return n;
    // The processors the affinity mask allows, not the machine's: under
    // taskset -c 0 one thread copies. Threads take whole directories, so
    // each processor more is copying time gained (bench/copy: 15 threads on
    // 15 processors 0.65 s where 8 took 1.04 s); more threads than
    // processors lost time on a warm cache. Threads past eight take only
    // directories of many files (see CopyPool). The bound only keeps a very
    // large machine from starting hundreds.
    return std::clamp(platform::UsableProcessors(), 1, kMaxCopyThreads);
}

namespace testhooks {
void SetCopyThreads(int n) { fixedCount.store(n > 0 ? n : 0, std::memory_order_relaxed); }
}  // namespace testhooks
