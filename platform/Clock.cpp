/*
 * Gives the local time, either the one fixed through the test hook or the system clock's.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {

namespace {
std::optional<LocalTime>& fixedTime() {
    static std::optional<LocalTime> time;
    return time;
}
}  // namespace

LocalTime CurrentLocalTime() {
    if (fixedTime()) return *fixedTime();
    time_t now = time(nullptr);
    struct tm tmv {};
    LocalTime t;
    // On failure the caller gets LocalTime's defaults, the start of 1970.
    if (!localtime_r(&now, &tmv)) return t;
    // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.weekday = tmv.tm_wday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    return t;
}

namespace testhooks {
void SetFixedLocalTime(std::optional<LocalTime> time) { fixedTime() = time; }
}  // namespace testhooks

}  // namespace platform
