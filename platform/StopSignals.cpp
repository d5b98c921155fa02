#include "platform/StopSignals.h"

#include <signal.h>

#include <cstring>

namespace platform {

namespace {

// A lock-free atomic is safe to store from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be lock-free");

std::atomic<int>* g_flag = nullptr;

void SetDefault(int signo) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
}

void OnStopSignal(int) {
    if (std::atomic<int>* flag = g_flag) flag->store(1);
    // Both signals go back to their default action, not only the one that came:
    // whichever comes second ends the program. A copy in progress never leaves
    // its destination half-written. sigaction is async-signal-safe.
    SetDefault(SIGINT);
    SetDefault(SIGTERM);
}

}  // namespace

void StopOnSignals(std::atomic<int>* flag) {
    g_flag = flag;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESTART;
    // The other signal waits while the handler runs, so it meets the default action.
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace platform
