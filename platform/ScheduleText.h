#pragma once
// The texts that put a backup on the system's own timer: a systemd user service
// and timer, or one crontab line of ours. Every path goes into them quoted for
// the reader that takes it apart (systemd's command-line rules, or cron and then
// sh), so that blanks, quotes, '%' or '$' in a name stay part of that name.

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct WeekSchedule {
    bool days[7] = {false, false, false, false, false, false, false};  // 0 = Sunday
    int startTime = 0;  // seconds after midnight, 0 to 86399
    bool AnyDay() const;
};

// What the timer starts: program --run-checked FILE or --run-all FILE.
struct ScheduledCommand {
    std::string program;       // absolute
    bool checkedOnly = false;
    std::string settingsFile;  // absolute
    // Handed on to the run (the XDG directories of the session that set it up),
    // so that it reads the same Brennick.ini and leaves its record where the
    // window looks.
    std::vector<std::pair<std::string, std::string>> environment;
};

extern const char kServiceUnitName[];  // brennick-backup.service
extern const char kTimerUnitName[];    // brennick-backup.timer
// The variable by which a run knows that the schedule started it.
extern const char kScheduledRunVariable[];
// Ends our crontab line, so that it is found again and replaced.
extern const char kCrontabMarker[];

// True when path can go into a unit file and a crontab line: absolute, valid
// UTF-8, no control characters (cron has no way to write a line break).
bool IsSchedulablePath(const std::string& path);

// True when path can also be the program of a unit: systemd takes no quote
// and no backslash in it (in its arguments it takes anything).
bool IsUnitProgramPath(const std::string& path);

// "Sun,Mon *-*-* 03:00:00"; "" without a day.
std::string OnCalendarText(const WeekSchedule& schedule);
bool ParseOnCalendar(const std::string& text, WeekSchedule& out);

std::string ServiceUnitText(const ScheduledCommand& command);
std::string TimerUnitText(const WeekSchedule& schedule);

// "M H * * D,D VAR=1 'program' '--run-all' 'file' # marker"; "" without a day.
std::string CrontabLine(const WeekSchedule& schedule, const ScheduledCommand& command);
bool IsOurCrontabLine(const std::string& line);
// The minute, hour and weekday fields of a line of ours.
bool ParseCrontabLine(const std::string& line, WeekSchedule& out);
// "0 3 * * 0,1": the schedule fields of a line, for showing.
std::string CrontabTimeFields(const std::string& line);

// One argument quoted for a unit's command line, and for sh inside a crontab line.
std::string QuoteForUnit(const std::string& arg);
std::string QuoteForCrontab(const std::string& arg);

// The first start after now (seconds since the epoch; local time rules);
// -1 without a day.
long long NextRunTime(const WeekSchedule& schedule, long long now);
// "2026/12/22(火) 03:00" in local time.
std::string LocalTimeText(long long time);

}  // namespace platform
