#include "engine/CopyThreads.h"

#include <algorithm>
#include <atomic>

#include "platform/Processors.h"

namespace {
std::atomic<int> fixedCount{0};
}

int CopyThreadCount() {
    if (int n = fixedCount.load(std::memory_order_relaxed); n > 0) return n;
    // The processors the affinity mask allows, not the machine's: under
    // taskset -c 0 one thread copies. More than eight only contend for the
    // same directories' locks.
    return std::clamp(platform::UsableProcessors(), 1, 8);
}

namespace testhooks {
void SetCopyThreads(int n) { fixedCount.store(n > 0 ? n : 0, std::memory_order_relaxed); }
}  // namespace testhooks
