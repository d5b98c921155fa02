#pragma once
// SIGINT and SIGTERM as a request to stop a run: the first one sets a flag and
// lets the program finish what it has in hand; both handlers are then reset,
// so a second one of either kind ends the program at once.

#include <atomic>

namespace platform {

// From now on the first SIGINT or SIGTERM sets *flag to 1. The flag must stay
// alive for the rest of the program.
void StopOnSignals(std::atomic<int>* flag);

}  // namespace platform
