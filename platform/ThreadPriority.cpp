/*
 * Switches the calling thread to SCHED_IDLE, whose static priority has to be 0.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

bool RunThisThreadWhenIdle() {
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
}

}  // namespace platform
