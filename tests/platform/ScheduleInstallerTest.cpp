// Installing, replacing and removing the schedule through a runner that
// records the calls (CI has no user manager), and one round trip with a
// crontab stand-in on PATH that keeps the user's other lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/ScheduleInstaller.h"
#include "tests/support/TestFiles.h"

using platform::InstalledSchedule;
using platform::ProgramResult;
using platform::ScheduleBackend;
using platform::ScheduledCommand;
using platform::ScheduleInstaller;
using platform::WeekSchedule;

namespace {

// An assignment, a comment and a job stand for what a user may keep in a crontab. The closing
// newline matters: the tests build the expected crontab by putting our line straight after this
// text.
const char kUserLines[] = "MAILTO=me@example.org\n# nightly mail\n30 2 * * * /usr/bin/fetchmail -s\n";

// Day 0 is Sunday, so 1 and 5 are Monday and Friday, and the start time counts seconds from
// midnight. MonFriAt(3) holds 10800, which reads back as "Mon,Fri *-*-* 03:00:00" from the timer
// and as "0 3 * * 1,5" from the crontab.
WeekSchedule MonFriAt(int hour) {
    WeekSchedule w;
    w.days[1] = w.days[5] = true;
    w.startTime = hour * 3600;
    return w;
}

// A fake system: a user manager that answers or not, and a crontab in memory.
class FakeSystem {
public:
    // When false, each systemctl call ends with status 1 and a bus error, which drives the
    // installer to the crontab.
    bool managerAnswers = true;
    // When false, crontab calls give -1, the status RunProgram reports for a program that is
    // missing.
    bool cronInstalled = true;
    // When false, `crontab -l` exits 1 with "no crontab for root". The installer has to take that
    // as an empty table and not as a failure.
    bool hasCrontab = true;
    std::string crontab = kUserLines;
    ProgramResult crontabListFailure{0, "", ""};  // status != 0: `crontab -l` fails so
    // One entry for each run, in order, the arguments joined by single blanks.
    std::vector<std::string> calls;

    // The returned function holds a pointer to this object, so the fake must outlive the
    // installers that use it. Flags changed between two calls count from the next call on.
    platform::CommandRunner Runner() {
        return [this](const std::vector<std::string>& argv, const std::string& input) {
            std::string call;
            for (const std::string& a : argv) call += (call.empty() ? "" : " ") + a;
            // Recorded before an outcome is chosen, so calls that fail show up in the list too.
            calls.push_back(call);
            ProgramResult r;
            r.status = 0;
            if (argv[0] == "systemctl") {
                if (!managerAnswers) return ProgramResult{1, "", "Failed to connect to bus: No medium found\n"};
                if (call == "systemctl --user show --property=Version --value") r.out = "252.19-1\n";
                return r;
            }
            if (!cronInstalled) return ProgramResult{-1, "", ""};
            if (call == "crontab -l") {
                // The forced failure is tested before the missing crontab, so it wins when both
                // are set.
                if (crontabListFailure.status != 0) return crontabListFailure;
                if (!hasCrontab) return ProgramResult{1, "", "no crontab for root\n"};
                r.out = crontab;
            } else if (call == "crontab -") {
                // `crontab -` replaces the whole table with its input, so an installer that left
                // out the user's lines would lose them here as well.
                crontab = input;
                hasCrontab = true;
            }
            return r;
        };
    }
    // Empties the record as it hands it over, so the next comparison covers just the steps since.
    // Query runs programs too, which is why tests drop its calls before they compare.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

// Installer() builds a new object each time it is called, so nothing passes from Install to Query
// or Remove except the files in unitDir and the state of the fake.
class ScheduleInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    ScheduleInstaller Installer() { return ScheduleInstaller(unitDir, fake.Runner()); }

    testsupport::TempDir dir_{"brennick-install"};
    // Built from dir_, so it has to stay declared after it: members are initialized in the order
    // of declaration.
    std::string unitDir = dir_ / "config/systemd/user";
    FakeSystem fake;
    // The blank and the Japanese letters make the settings path need quoting in both kinds of
    // text. With checkedOnly false the program gets "--run-all".
    ScheduledCommand command{"/opt/b/brennick", false, "/h/My Backups/設定.Brennick", {}};
};

// The order counts. The first call asks whether a manager answers, the reload makes it see the
// written units, and restart gives a timer that already runs its new calendar. The crontab is read
// last, to look for an earlier line of ours; with none there, no "crontab -" follows.
const std::vector<std::string> kSystemdInstall = {
    "systemctl --user show --property=Version --value",
    "systemctl --user daemon-reload",
    "systemctl --user enable brennick-backup.timer",
    "systemctl --user restart brennick-backup.timer",
    "crontab -l",
};

// The unit files are real while systemctl is faked. The fake prints nothing but a version, so the
// calendar that Query returns has to come from the timer file.
TEST_F(ScheduleInstallerTest, SystemdTimerIsInstalledReplacedAndRemoved) {
    std::string error;
    ASSERT_TRUE(Installer().Install(MonFriAt(3), command, error)) << error;
    EXPECT_EQ(fake.TakeCalls(), kSystemdInstall);
    EXPECT_EQ(testsupport::ReadFile(Installer().ServicePath()), platform::ServiceUnitText(command));
    EXPECT_EQ(testsupport::ReadFile(Installer().TimerPath()), platform::TimerUnitText(MonFriAt(3)));
    InstalledSchedule found = Installer().Query();
    EXPECT_EQ(found.backend, ScheduleBackend::SystemdUser);
    EXPECT_EQ(found.when, "Mon,Fri *-*-* 03:00:00");
    EXPECT_TRUE(found.known);
    fake.TakeCalls();

    // Replaced: the new calendar, and the timer started again to take it.
    command.checkedOnly = true;
    ASSERT_TRUE(Installer().Install(MonFriAt(22), command, error)) << error;
    EXPECT_EQ(fake.TakeCalls(), kSystemdInstall);
    EXPECT_EQ(Installer().Query().when, "Mon,Fri *-*-* 22:00:00");
    // Setting checkedOnly changes the argument in the service file, so a replacement must rewrite
    // the service as well as the timer.
    EXPECT_NE(testsupport::ReadFile(Installer().ServicePath()).find("\"--run-checked\""), std::string::npos);
    EXPECT_EQ(fake.crontab, kUserLines) << "the user's crontab is not touched";

    // Removed, with the link that enabled it.
    ASSERT_TRUE(testsupport::WriteFile(unitDir + "/timers.target.wants/brennick-backup.timer", "link"));
    fake.TakeCalls();
    ASSERT_TRUE(Installer().Remove(error)) << error;
    // `disable --now` stops the timer as well as disabling it, and it comes before the reload. The
    // crontab is read here too, in case a line of ours is left in it.
    EXPECT_EQ(fake.TakeCalls(), (std::vector<std::string>{"systemctl --user show --property=Version --value",
                                                          "systemctl --user disable --now brennick-backup.timer",
                                                          "systemctl --user daemon-reload", "crontab -l"}));
    EXPECT_EQ(Installer().Query().backend, ScheduleBackend::None);
    EXPECT_FALSE(std::ifstream(Installer().ServicePath()).good());
    // The fake systemctl touches no files, so the link was written by hand above, and that it is
    // gone shows that Remove deletes it itself.
    EXPECT_FALSE(std::ifstream(unitDir + "/timers.target.wants/brennick-backup.timer").good());
}

TEST_F(ScheduleInstallerTest, WithoutAUserManagerOneCrontabLineOfOursKeepsTheUsersLines) {
    fake.managerAnswers = false;
    std::string error;
    ASSERT_TRUE(Installer().Install(MonFriAt(3), command, error)) << error;
    // One failed question is enough: no other systemctl call follows it. The table is then read
    // and written back whole.
    EXPECT_EQ(fake.TakeCalls(), (std::vector<std::string>{"systemctl --user show --property=Version --value",
                                                          "crontab -l", "crontab -"}));
    const std::string first = platform::CrontabLine(MonFriAt(3), command);
    // Our line goes after the user's text, which stays the same byte for byte.
    EXPECT_EQ(fake.crontab, std::string(kUserLines) + first + "\n");
    EXPECT_EQ(Installer().Query().backend, ScheduleBackend::Crontab);
    EXPECT_EQ(Installer().Query().when, "0 3 * * 1,5");

    // Replaced in place of the old one, never a second line.
    ASSERT_TRUE(Installer().Install(MonFriAt(4), command, error)) << error;
    EXPECT_EQ(fake.crontab, std::string(kUserLines) + platform::CrontabLine(MonFriAt(4), command) + "\n");

    // No day removes ours and nothing else.
    ASSERT_TRUE(Installer().Install(WeekSchedule(), command, error)) << error;
    // A WeekSchedule without a day turns Install into a removal, and that still counts as success.
    EXPECT_EQ(fake.crontab, kUserLines);
    EXPECT_EQ(Installer().Query().backend, ScheduleBackend::None);
    fake.TakeCalls();
    ASSERT_TRUE(Installer().Remove(error));
    EXPECT_EQ(fake.TakeCalls(), (std::vector<std::string>{"systemctl --user show --property=Version --value",
                                                          "crontab -l"}))
        << "nothing of ours left: nothing written";
}

TEST_F(ScheduleInstallerTest, CrontabFailuresLoseNothing) {
    fake.managerAnswers = false;
    std::string error;
    // No crontab yet: ours is the only line.
    fake.hasCrontab = false;
    // The fake still holds the user's lines but does not list them, so the new table has our line
    // alone.
    ASSERT_TRUE(Installer().Install(MonFriAt(3), command, error)) << error;
    EXPECT_EQ(fake.crontab, platform::CrontabLine(MonFriAt(3), command) + "\n");

    // Any other failure to read it: nothing is written over the user's lines.
    fake.crontab = kUserLines;
    // The status is 1, as for a missing crontab, so only the message tells the two apart. Taking
    // this one for an empty table would wipe the user's lines.
    fake.crontabListFailure = ProgramResult{1, "", "crontab: cannot open your crontab: Permission denied\n"};
    fake.TakeCalls();
    EXPECT_FALSE(Installer().Install(MonFriAt(3), command, error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    for (const std::string& call : fake.TakeCalls()) EXPECT_NE(call, "crontab -");
    EXPECT_EQ(fake.crontab, kUserLines);
    // Query has to report that it could not read the table; otherwise this would look the same as
    // having no schedule.
    EXPECT_FALSE(Installer().Query().error.empty());

    // Neither a manager nor cron.
    fake.cronInstalled = false;
    // The forced listing failure is still set, but the fake looks at cronInstalled first and
    // answers -1.
    EXPECT_FALSE(Installer().Install(MonFriAt(3), command, error));
    EXPECT_EQ(error, "neither a systemd user manager nor crontab answers");

    // A path that cannot go into the texts is refused before anything runs.
    fake.TakeCalls();
    command.settingsFile = "/h/a\nb.Brennick";
    // A line break would end the unit file line or the crontab line early. The check comes before
    // the first question to systemctl, so the list of calls stays empty.
    EXPECT_FALSE(Installer().Install(MonFriAt(3), command, error));
    EXPECT_TRUE(fake.TakeCalls().empty());
}

TEST_F(ScheduleInstallerTest, ATimerTheManagerRefusesLeavesNoFilesBehind) {
    std::string error;
    auto runner = fake.Runner();
    ScheduleInstaller refusing(unitDir, [&](const std::vector<std::string>& argv, const std::string& input) {
        // argv[2] is the verb after "systemctl --user". The size is tested first because `crontab
        // -l` has two elements. The refused call does not reach the fake; the others go through to
        // it.
        if (argv.size() > 2 && argv[2] == "enable") return ProgramResult{1, "", "Failed to enable unit\n"};
        return runner(argv, input);
    });
    EXPECT_FALSE(refusing.Install(MonFriAt(3), command, error));
    // The message is the command, a colon and the program's error output without its closing
    // newline.
    EXPECT_EQ(error, "systemctl --user enable brennick-backup.timer: Failed to enable unit");
    // Query reads the unit files, so any left from the refused install would show up as a schedule
    // that does not run.
    EXPECT_EQ(refusing.Query().backend, ScheduleBackend::None);
    EXPECT_FALSE(std::ifstream(refusing.ServicePath()).good());
}

// With the old line left in place the backup would start twice on each chosen day, at 01:00 from
// cron and at 03:00 from the timer.
TEST_F(ScheduleInstallerTest, InstallingOnSystemdTakesAnEarlierCrontabLineAway) {
    fake.crontab = std::string(kUserLines) + platform::CrontabLine(MonFriAt(1), command) + "\n";
    std::string error;
    ASSERT_TRUE(Installer().Install(MonFriAt(3), command, error)) << error;
    EXPECT_EQ(fake.crontab, kUserLines);
}

// The real runner, with stand-ins for crontab and systemctl first on PATH.
TEST(ScheduleInstallerRoundTrip, RealCrontabStandInKeepsTheUsersLines) {
    testsupport::TempDir dir("brennick-crontab");
    ASSERT_TRUE(dir.ok());
    const std::string bin = dir / "bin";
    const std::string store = dir / "crontab.txt";
    // The table lives in the file named by $STORE. Writing goes to a second file first and then
    // renames it, so the old table stays if the copy fails. A missing file gives the usual "no
    // crontab for" message with status 1.
    ASSERT_TRUE(testsupport::WriteFile(bin + "/crontab",
                                       "#!/bin/sh\n"
                                       "case \"$1\" in\n"
                                       "-l) [ -f \"$STORE\" ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
                                       "    cat \"$STORE\" ;;\n"
                                       "-) cat >\"$STORE.new\" && mv \"$STORE.new\" \"$STORE\" ;;\n"
                                       "*) exit 2 ;;\n"
                                       "esac\n"));
    // Fails like a machine without a user manager, so the crontab is used even where the real
    // systemctl would answer.
    ASSERT_TRUE(testsupport::WriteFile(bin + "/systemctl", "#!/bin/sh\necho 'Failed to connect to bus' >&2\nexit 1\n"));
    ASSERT_EQ(chmod((bin + "/crontab").c_str(), 0755), 0);
    ASSERT_EQ(chmod((bin + "/systemctl").c_str(), 0755), 0);
    // Copied into a string before setenv, which may make the pointer from getenv invalid.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("STORE", store.c_str(), 1);

    ScheduleInstaller installer(dir / "units", [](const std::vector<std::string>& argv, const std::string& input) {
        return platform::RunProgram(argv, input);
    });
    // The '%' is there because cron takes a bare one for a line break.
    ScheduledCommand command{"/opt/b/brennick", true, "/h/My Backups/設定 %1.Brennick", {}};
    std::string error;
    // No crontab at all yet.
    EXPECT_EQ(installer.Query().backend, ScheduleBackend::None);
    EXPECT_TRUE(installer.Query().error.empty());
    ASSERT_TRUE(testsupport::WriteFile(store, kUserLines));
    ASSERT_TRUE(installer.Install(MonFriAt(3), command, error)) << error;
    ASSERT_TRUE(installer.Install(MonFriAt(5), command, error)) << error;
    // Two installs leave one line, the later one.
    EXPECT_EQ(testsupport::ReadFile(store), std::string(kUserLines) + platform::CrontabLine(MonFriAt(5), command) + "\n");
    EXPECT_EQ(installer.Query().when, "0 5 * * 1,5");
    ASSERT_TRUE(installer.Remove(error)) << error;
    EXPECT_EQ(testsupport::ReadFile(store), kUserLines);

    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("STORE");
}

}  // namespace
