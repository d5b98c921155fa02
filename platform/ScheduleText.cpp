#include "platform/ScheduleText.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/TextCodec.h"

namespace platform {

const char kServiceUnitName[] = "brennick-backup.service";
const char kTimerUnitName[] = "brennick-backup.timer";
const char kScheduledRunVariable[] = "BRENNICK_SCHEDULED_RUN";
const char kCrontabMarker[] = "# Brennick scheduled backup";

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kJapaneseDays[7] = {"日", "月", "火", "水", "木", "金", "土"};

std::string TimeOfDay(int seconds, bool withSeconds) {
    char buf[16];
    if (withSeconds)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    return buf;
}

std::string TrimEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// A whole number of at most two digits within max.
bool SmallNumber(const std::string& text, int max, int& out) {
    if (text.empty() || text.size() > 2) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    out = n;
    return true;
}

std::string QuoteUnitWord(const std::string& arg, bool commandLine);

std::string ExecLine(const ScheduledCommand& c) {
    // Variables are put in the arguments only: the program's own path keeps a '$'.
    return QuoteUnitWord(c.program, false) + " " + QuoteForUnit(c.checkedOnly ? "--run-checked" : "--run-all") + " " +
           QuoteForUnit(c.settingsFile);
}

}  // namespace

bool WeekSchedule::AnyDay() const {
    for (bool d : days)
        if (d) return true;
    return false;
}

bool IsSchedulablePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || !IsValidUtf8(path)) return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Inside double quotes systemd undoes C escapes and '%' starts a specifier;
// on a command line '$' starts a variable too, in an assignment it is itself.
namespace {

std::string QuoteUnitWord(const std::string& arg, bool commandLine) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '\\') quoted += "\\\\";
        else if (c == '"') quoted += "\\\"";
        else if (c == '%') quoted += "%%";
        else if (c == '$' && commandLine) quoted += "$$";
        else quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string QuoteForUnit(const std::string& arg) { return QuoteUnitWord(arg, true); }

bool IsUnitProgramPath(const std::string& path) {
    // systemd refuses a program whose own path holds a quote or a backslash.
    return IsSchedulablePath(path) && path.find_first_of("'\"\\") == std::string::npos;
}

std::string QuoteForCrontab(const std::string& arg) {
    // sh takes everything between single quotes as it is; a quote is closed,
    // escaped and reopened. cron turns an unescaped '%' into a line break and
    // drops the backslash of "\%", so each '%' stands outside the quotes as "\%":
    // the quote before it keeps a backslash of the name from pairing with it.
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'') quoted += "'\\''";
        else if (c == '%') quoted += "'\\%'";
        else quoted += c;
    }
    return quoted + "'";
}

std::string OnCalendarText(const WeekSchedule& s) {
    std::string days;
    for (int d = 0; d < 7; ++d)
        if (s.days[d]) days += std::string(days.empty() ? "" : ",") + kDayNames[d];
    if (days.empty()) return std::string();
    return days + " *-*-* " + TimeOfDay(s.startTime, true);
}

bool ParseOnCalendar(const std::string& text, WeekSchedule& out) {
    const std::vector<std::string> words = Split(TrimEnd(text), ' ');
    if (words.size() != 3 || words[1] != "*-*-*") return false;
    WeekSchedule s;
    for (const std::string& name : Split(words[0], ',')) {
        int found = -1;
        for (int d = 0; d < 7; ++d)
            if (name == kDayNames[d]) found = d;
        if (found < 0) return false;
        s.days[found] = true;
    }
    const std::vector<std::string> hms = Split(words[2], ':');
    int h = 0, m = 0, sec = 0;
    if (hms.size() != 3 || !SmallNumber(hms[0], 23, h) || !SmallNumber(hms[1], 59, m) || !SmallNumber(hms[2], 59, sec))
        return false;
    s.startTime = h * 3600 + m * 60 + sec;
    out = s;
    return s.AnyDay();
}

std::string ServiceUnitText(const ScheduledCommand& c) {
    std::string text =
        "[Unit]\n"
        "Description=Brennick scheduled backup\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n";
    text += "Environment=" + QuoteUnitWord(std::string(kScheduledRunVariable) + "=1", false) + "\n";
    for (const auto& [name, value] : c.environment) text += "Environment=" + QuoteUnitWord(name + "=" + value, false) + "\n";
    text += "ExecStart=" + ExecLine(c) +
            "\n"
            // A stop lets the entry in hand finish, as the stop button does.
            "TimeoutStopSec=infinity\n"
            // In the background, as the window's runs go at the lowest priority.
            "Nice=19\n"
            "IOSchedulingClass=best-effort\n"
            "IOSchedulingPriority=7\n";
    return text;
}

std::string TimerUnitText(const WeekSchedule& s) {
    return "[Unit]\n"
           "Description=Brennick scheduled backup\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           OnCalendarText(s) +
           "\n"
           // A start missed while the machine was off is made up at the next boot.
           "Persistent=true\n"
           "Unit=" +
           std::string(kServiceUnitName) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string CrontabLine(const WeekSchedule& s, const ScheduledCommand& c) {
    std::string days;
    for (int d = 0; d < 7; ++d)
        if (s.days[d]) days += (days.empty() ? "" : ",") + std::to_string(d);
    if (days.empty()) return std::string();
    // cron counts whole minutes: the seconds of the start time are left out.
    std::string line = std::to_string(s.startTime / 60 % 60) + " " + std::to_string(s.startTime / 3600) + " * * " +
                       days + " " + kScheduledRunVariable + "=1";
    for (const auto& [name, value] : c.environment) line += " " + name + "=" + QuoteForCrontab(value);
    line += " " + QuoteForCrontab(c.program) + " " + QuoteForCrontab(c.checkedOnly ? "--run-checked" : "--run-all") +
            " " + QuoteForCrontab(c.settingsFile) + " " + kCrontabMarker;
    return line;
}

bool IsOurCrontabLine(const std::string& line) {
    const std::string t = TrimEnd(line);
    const std::string marker = std::string(" ") + kCrontabMarker;
    return t.size() > marker.size() && t.compare(t.size() - marker.size(), marker.size(), marker) == 0;
}

std::string CrontabTimeFields(const std::string& line) {
    std::vector<std::string> fields;
    for (const std::string& w : Split(line, ' '))
        if (!w.empty() && fields.size() < 5) fields.push_back(w);
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "" : " ") + f;
    return text;
}

bool ParseCrontabLine(const std::string& line, WeekSchedule& out) {
    std::vector<std::string> f = Split(CrontabTimeFields(line), ' ');
    int m = 0, h = 0;
    if (f.size() != 5 || !SmallNumber(f[0], 59, m) || !SmallNumber(f[1], 23, h) || f[2] != "*" || f[3] != "*")
        return false;
    WeekSchedule s;
    for (const std::string& d : Split(f[4], ',')) {
        int n = 0;
        if (!SmallNumber(d, 7, n)) return false;
        s.days[n % 7] = true;  // 7 is Sunday too
    }
    s.startTime = h * 3600 + m * 60;
    out = s;
    return s.AnyDay();
}

long long NextRunTime(const WeekSchedule& s, long long now) {
    if (!s.AnyDay()) return -1;
    const time_t t = static_cast<time_t>(now);
    struct tm today;
    if (!localtime_r(&t, &today)) return -1;
    // Eight days: today's start may have passed, and the next one is a week on.
    for (int d = 0; d <= 7; ++d) {
        struct tm c = today;
        c.tm_mday += d;
        c.tm_hour = s.startTime / 3600;
        c.tm_min = s.startTime / 60 % 60;
        c.tm_sec = s.startTime % 60;
        c.tm_isdst = -1;
        const time_t at = mktime(&c);
        if (at == static_cast<time_t>(-1)) continue;
        if (c.tm_wday >= 0 && c.tm_wday < 7 && s.days[c.tm_wday] && at > t) return at;
    }
    return -1;
}

std::string LocalTimeText(long long time) {
    const time_t t = static_cast<time_t>(time);
    struct tm lt;
    if (!localtime_r(&t, &lt)) return std::string();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d(%s) %02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  kJapaneseDays[lt.tm_wday % 7], lt.tm_hour, lt.tm_min);
    return buf;
}

}  // namespace platform
