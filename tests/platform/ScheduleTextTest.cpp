// The texts that put a backup on the system's timer: the unit files and the
// crontab line for a table of weekday and time combinations, quoting that keeps
// every byte of a path, the files checked by systemd-analyze where it is
// installed, and the next start.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ProgramRunner.h"
#include "platform/ScheduleText.h"
#include "tests/support/TestFiles.h"

using platform::ScheduledCommand;
using platform::WeekSchedule;

namespace {

// The text must have at least seven characters, Sunday first: ".x...x." ticks days 1 and 5.
WeekSchedule Week(const std::string& days, int startTime) {
    WeekSchedule w;
    for (int d = 0; d < 7; ++d) w.days[d] = days[static_cast<size_t>(d)] == 'x';
    w.startTime = startTime;
    return w;
}

// The expected texts are written out in full rather than built from the inputs, so a mistake in
// the quoting code cannot repeat itself in the expectation.
struct Case {
    const char* name;
    const char* days;  // Sun..Sat, 'x' for a day
    // Seconds from midnight: 23:59 is 23 * 3600 + 59 * 60 = 86340.
    int startTime;
    bool checkedOnly;
    const char* file;
    const char* onCalendar;
    // The part after "ExecStart=" on its line. It stays unused for the case without a day, where
    // the test stops before the unit files.
    const char* execStart;
    const char* cronLine;
};

// The last row shows both ways of quoting. In the unit, '%' and '$' are doubled, and '"' and '\'
// get a backslash. In the crontab, the text sits in single quotes, and both a quote and a '%' are
// put outside them: a'b becomes 'a'\''b' and c%d becomes 'c'\%'d'.
const Case kCases[] = {
    {"no day", ".......", 3 * 3600, false, "/h/a.Brennick", "", "", ""},
    {"all seven at midnight", "xxxxxxx", 0, false, "/h/a.Brennick", "Sun,Mon,Tue,Wed,Thu,Fri,Sat *-*-* 00:00:00",
     R"("/opt/b/brennick" "--run-all" "/h/a.Brennick")",
     "0 0 * * 0,1,2,3,4,5,6 BRENNICK_SCHEDULED_RUN=1 '/opt/b/brennick' '--run-all' '/h/a.Brennick' # Brennick "
     "scheduled backup"},
    {"two days at 23:59, ticked only", ".x...x.", 23 * 3600 + 59 * 60, true, "/h/a.Brennick",
     "Mon,Fri *-*-* 23:59:00", R"("/opt/b/brennick" "--run-checked" "/h/a.Brennick")",
     "59 23 * * 1,5 BRENNICK_SCHEDULED_RUN=1 '/opt/b/brennick' '--run-checked' '/h/a.Brennick' # Brennick scheduled "
     "backup"},
    {"seconds: kept by systemd, whole minutes in cron", "......x", 3 * 3600 + 4 * 60 + 5, false, "/h/a.Brennick",
     "Sat *-*-* 03:04:05", R"("/opt/b/brennick" "--run-all" "/h/a.Brennick")",
     "4 3 * * 6 BRENNICK_SCHEDULED_RUN=1 '/opt/b/brennick' '--run-all' '/h/a.Brennick' # Brennick scheduled backup"},
    {"blanks and Japanese", "x......", 12 * 3600 + 30 * 60, false, "/home/u/My Backups/設定 ファイル.Brennick",
     "Sun *-*-* 12:30:00", R"("/opt/b/brennick" "--run-all" "/home/u/My Backups/設定 ファイル.Brennick")",
     "30 12 * * 0 BRENNICK_SCHEDULED_RUN=1 '/opt/b/brennick' '--run-all' '/home/u/My Backups/設定 ファイル.Brennick' "
     "# Brennick scheduled backup"},
    {"quotes, percent, dollar, backslash, semicolon", "..x....", 60, false, "/h/a'b\"c%d$e\\f;g.Brennick",
     "Tue *-*-* 00:01:00", R"("/opt/b/brennick" "--run-all" "/h/a'b\"c%%d$$e\\f;g.Brennick")",
     R"(1 0 * * 2 BRENNICK_SCHEDULED_RUN=1 '/opt/b/brennick' '--run-all' '/h/a'\''b"c'\%'d$e\f;g.Brennick' # Brennick scheduled backup)"},
};

TEST(ScheduleText, UnitFilesAndCrontabLineForEachCombination) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const WeekSchedule w = Week(c.days, c.startTime);
        ScheduledCommand command{"/opt/b/brennick", c.checkedOnly, c.file, {}};
        EXPECT_EQ(platform::OnCalendarText(w), c.onCalendar);
        EXPECT_EQ(platform::CrontabLine(w, command), c.cronLine);
        // Without a day both texts are empty, so there is nothing to read back.
        if (!w.AnyDay()) continue;
        const std::string service = platform::ServiceUnitText(command);
        // The newlines on both sides make the search match a whole line, so extra text before or
        // after the command would fail.
        EXPECT_NE(service.find(std::string("\nExecStart=") + c.execStart + "\n"), std::string::npos) << service;
        // With "infinity" systemd sets no limit on stopping, so a backup that takes long to finish
        // is not killed halfway.
        EXPECT_NE(service.find("\nTimeoutStopSec=infinity\n"), std::string::npos);
        EXPECT_NE(service.find("\nEnvironment=\"BRENNICK_SCHEDULED_RUN=1\"\n"), std::string::npos);
        const std::string timer = platform::TimerUnitText(w);
        EXPECT_NE(timer.find(std::string("\nOnCalendar=") + c.onCalendar + "\n"), std::string::npos) << timer;
        // Persistent makes systemd catch up on a start that was missed while the timer was not
        // active.
        EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);

        // Read back, as the dialog shows what is installed.
        WeekSchedule back;
        ASSERT_TRUE(platform::ParseOnCalendar(c.onCalendar, back));
        const std::string cron = platform::CrontabLine(w, command);
        EXPECT_TRUE(platform::IsOurCrontabLine(cron));
        // A line with a carriage return left at its end must still count as ours, or a replacement
        // would add a second line beside it.
        EXPECT_TRUE(platform::IsOurCrontabLine(cron + "\r"));
        WeekSchedule fromCron;
        ASSERT_TRUE(platform::ParseCrontabLine(cron, fromCron));
        for (int d = 0; d < 7; ++d) {
            EXPECT_EQ(back.days[d], w.days[d]);
            EXPECT_EQ(fromCron.days[d], w.days[d]);
        }
        EXPECT_EQ(back.startTime, c.startTime);
        // Cron has no seconds, so they are cut off: 03:04:05 is 11045, and 11045 / 60 * 60 gives
        // 11040, which is 03:04:00.
        EXPECT_EQ(fromCron.startTime, c.startTime / 60 * 60);
    }
}

TEST(ScheduleText, TheXdgDirectoriesGoAlongAsAssignments) {
    ScheduledCommand command{"/opt/b/brennick", false, "/h/a.Brennick", {{"XDG_STATE_HOME", "/h/st $x%y"}}};
    const std::string service = platform::ServiceUnitText(command);
    // '$' is itself in an assignment; '%' still starts a specifier.
    EXPECT_NE(service.find("\nEnvironment=\"XDG_STATE_HOME=/h/st $x%%y\"\n"), std::string::npos) << service;
    // The blanks around the assignment show that it is a word of its own. The '%' is put outside
    // the single quotes and escaped for cron, while the '$' stays inside them, where sh leaves it
    // alone.
    EXPECT_NE(platform::CrontabLine(Week("x......", 0), command).find(" XDG_STATE_HOME='/h/st $x'\\%'y' "),
              std::string::npos);
}

// The mark has to come after a job and end the line. The mark alone, half of it, or the mark with
// more words behind it does not count. A wrong match would cost the user a line, since install and
// removal take away the lines held to be ours.
TEST(ScheduleText, OtherLinesAreNotOurs) {
    for (const char* line : {"", "# Brennick scheduled backup", "0 3 * * * backup.sh", "0 3 * * * x # Brennick",
                             "0 3 * * * x # Brennick scheduled backup and more"})
        EXPECT_FALSE(platform::IsOurCrontabLine(line)) << line;
}

// Refused are relative paths, control characters such as newline, tab and 0x7F, and bytes that are
// not valid UTF-8. Blanks, quotes and Japanese letters are fine, since the quoting can carry them.
TEST(ScheduleText, PathsThatCannotBeScheduled) {
    EXPECT_TRUE(platform::IsSchedulablePath("/h/設定 a'b.Brennick"));
    for (const std::string& bad : {std::string(), std::string("a.Brennick"), std::string("/h/a\nb"),
                                  std::string("/h/a\tb"), std::string("/h/\x7f"), std::string("/h/\xff\xfe")})
        EXPECT_FALSE(platform::IsSchedulablePath(bad)) << bad;
}

// The rule for the program is stricter than the one for a settings file: quotes and backslashes
// are refused here, though both can stand in an argument.
TEST(ScheduleText, ProgramPathsForAUnit) {
    EXPECT_TRUE(platform::IsUnitProgramPath("/opt/プログラム a %c $d/brennick"));
    for (const char* bad : {"/opt/a'b/brennick", "/opt/a\"b/brennick", "/opt/a\\b/brennick", "brennick"})
        EXPECT_FALSE(platform::IsUnitProgramPath(bad)) << bad;
    // The program's '$' is its own; an argument's is doubled.
    const std::string service = platform::ServiceUnitText(ScheduledCommand{"/opt/$b/brennick", false, "/h/$a", {}});
    EXPECT_NE(service.find("\nExecStart=\"/opt/$b/brennick\" \"--run-all\" \"/h/$$a\"\n"), std::string::npos) << service;
}

// The results depend on the local time zone, so the test sets UTC and puts the old zone back at
// the end.
TEST(ScheduleText, NextStartIsTheFirstOneAfterNow) {
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer. After that oldTz only tells
    // whether the variable was set.
    const std::string kept = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // Monday 2026-12-21 04:00:00 UTC.
    const long long monday4 = 1797825600;
    // Each expected time is counted from Monday 04:00. Tuesday 23:59 is one day to Tuesday 04:00
    // and then 19 hours 59 minutes more. A week without a day gives -1.
    struct {
        const char* days;
        int startTime;
        long long next;
    } cases[] = {
        {".x.....", 5 * 3600, monday4 + 3600},               // later today
        {".x.....", 3 * 3600, monday4 + 7 * 86400 - 3600},   // passed: a week on
        {".x.....", 4 * 3600, monday4 + 7 * 86400},          // exactly now: not again
        {"x......", 0, monday4 + 6 * 86400 - 4 * 3600},      // Sunday midnight
        {"..x....", 23 * 3600 + 59 * 60, monday4 + 86400 + 19 * 3600 + 59 * 60},
        {".......", 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::NextRunTime(Week(c.days, c.startTime), monday4), c.next) << c.days;
    // One hour after Monday 04:00, shown in local time with the weekday in Japanese.
    EXPECT_EQ(platform::LocalTimeText(monday4 + 3600), "2026/12/21(月) 05:00");
    // Unset and empty are different settings for TZ, so a variable that was not there is removed
    // again and not set to nothing.
    if (oldTz) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
    // Without this call the C library could go on using UTC after the variable has changed back.
    tzset();
}

// cron's own rule for '%': a line break unless escaped, and "\%" is '%'.
std::string AsCronPassesIt(const std::string& command) {
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '\\' && i + 1 < command.size()) {
            // The backslash is dropped before '%' and kept before any other character: "a\%b"
            // becomes "a%b", while "a\z" stays as it is.
            if (command[i + 1] != '%') out += '\\';
            // Takes the next character along with its backslash, so in "\\%" the second backslash
            // is used up and the '%' counts as bare.
            out += command[++i];
            continue;
        }
        // Cron hands what follows a bare '%' to the command as input. Stopping here cuts the
        // command short, so a missing escape shows up as a broken argument.
        if (command[i] == '%') break;
        out += command[i];
    }
    return out;
}

// Takes the crontab line the whole way: cron's treatment of '%', then a real sh, then a script
// that prints what it was given. It tests the two layers of quoting together, where the table
// above compares only text.
TEST(ScheduleText, ShAfterCronHandsEveryArgumentOverWhole) {
    testsupport::TempDir dir("brennick-cron");
    ASSERT_TRUE(dir.ok());
    // A program in a folder with a hard name that writes back its arguments.
    const std::string folder = dir / "prog 'x' %y% \\z $HOME";
    const std::string program = folder + "/args";
    ASSERT_TRUE(testsupport::WriteFile(program, "#!/bin/sh\nfor a; do printf '%s|' \"$a\"; done\n"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Besides both quotes and '$' this has a backslash right before '%', which cron would shorten
    // if the two stayed side by side, and two forms of command substitution that sh must not run.
    const std::string file = "/h/a'b\"c%d$e\\%f;g `x` $(y) 設定.Brennick";
    const std::string line = platform::CrontabLine(Week("x......", 0), ScheduledCommand{program, true, file, {}});
    // The fields and the variable before the command, as cron and sh take them.
    const std::string command = line.substr(line.find("BRENNICK_SCHEDULED_RUN=1 "));
    const platform::ProgramResult r = platform::RunProgram({"/bin/sh", "-c", AsCronPassesIt(command)});
    ASSERT_EQ(r.status, 0) << r.err;
    // Exactly two arguments, each closed by '|'. A path split at a blank would show more bars.
    EXPECT_EQ(r.out, "--run-checked|" + file + "|");
}

TEST(ScheduleText, SystemdAnalyzeAcceptsTheUnits) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "no systemd-analyze";
    testsupport::TempDir dir("brennick-units");
    ASSERT_TRUE(dir.ok());
    // verify finds the program only when its quoted path is read back right.
    const std::string folder = dir / "プログラム a %c $d";
    const std::string program = folder + "/brennick";
    ASSERT_TRUE(testsupport::WriteFile(program, "#!/bin/sh\nexit 0\n"));
    // systemd-analyze complains about a program that is not executable, so the script needs the
    // bit.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    for (const Case& c : kCases) {
        const WeekSchedule w = Week(c.days, c.startTime);
        if (!w.AnyDay()) continue;
        SCOPED_TRACE(c.name);
        ScheduledCommand command{program, c.checkedOnly, c.file, {{"XDG_STATE_HOME", dir / "state $x"}}};
        // The files need their real unit names: systemd tells the type by the ending and pairs a
        // timer with the service of the same name.
        ASSERT_TRUE(testsupport::WriteFile(dir / platform::kServiceUnitName, platform::ServiceUnitText(command)));
        ASSERT_TRUE(testsupport::WriteFile(dir / platform::kTimerUnitName, platform::TimerUnitText(w)));
        // The exit status is not compared, since trouble in other units could change it. The error
        // text is searched instead.
        const platform::ProgramResult r = platform::RunProgram(
            {"systemd-analyze", "verify", dir / platform::kTimerUnitName, dir / platform::kServiceUnitName});
        // verify also speaks of the machine's own units; ours must draw no word.
        EXPECT_EQ(r.err.find("brennick-backup"), std::string::npos) << r.err;
        // A complaint about the program may give its path without naming the unit, so the folder
        // is looked for as well.
        EXPECT_EQ(r.err.find(folder), std::string::npos) << r.err;
    }
}

}  // namespace
