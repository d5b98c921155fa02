#include "engine/CopyThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
std::atomic<int> fixedCount{0};
}

int CopyThreadCount() {
    if (int n = fixedCount.load(std::memory_order_relaxed); n > 0) return n;
    // More threads than this only contend for the same directories' locks.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

namespace testhooks {
void SetCopyThreads(int n) { fixedCount.store(n > 0 ? n : 0, std::memory_order_relaxed); }
}  // namespace testhooks
