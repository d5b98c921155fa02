#include "platform/StopSignals.h"

#include <signal.h>

#include <cstring>

namespace platform {

namespace {

// A lock-free atomic is safe to store from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be lock-free");

std::atomic<int>* g_flag = nullptr;

void OnStopSignal(int) {
    if (std::atomic<int>* flag = g_flag) flag->store(1);
}

}  // namespace

void StopOnSignals(std::atomic<int>* flag) {
    g_flag = flag;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    // SA_RESETHAND: the second signal takes its default action and ends the
    // program; a copy in progress never leaves its destination half-written.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace platform
