#pragma once
// The local time of day, with a hook so tests can fix it.

#include <optional>

namespace platform {

struct LocalTime {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int weekday = 4;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime CurrentLocalTime();

namespace testhooks {
// Every CurrentLocalTime() returns this time until it is cleared (nullopt).
void SetFixedLocalTime(std::optional<LocalTime> time);
}  // namespace testhooks

}  // namespace platform
