#pragma once
// Puts the schedule on the system's timer, replaces it or takes it away: a
// systemd user timer where the user's service manager answers, else one line of
// ours in the user's crontab, never touching the user's other lines. Every
// program goes through a runner by argument vector, which tests replace with
// one that records the calls.

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgramRunner.h"
#include "platform/ScheduleText.h"

namespace platform {

using CommandRunner = std::function<ProgramResult(const std::vector<std::string>& argv, const std::string& input)>;

enum class ScheduleBackend { None, SystemdUser, Crontab };

struct InstalledSchedule {
    ScheduleBackend backend = ScheduleBackend::None;
    std::string when;       // the timer's OnCalendar value, or the crontab line's time fields
    bool known = false;     // when was read back into schedule
    WeekSchedule schedule;
    std::string error;      // why the crontab could not be read; "" when it could
};

class ScheduleInstaller {
public:
    // unitDir: where the user's own units live ($XDG_CONFIG_HOME/systemd/user).
    ScheduleInstaller(std::string unitDir, CommandRunner runner);
    // The running user's: RunProgram, and the unit directory of the XDG rules.
    // Tests replace both through testhooks.
    static ScheduleInstaller ForThisUser();

    bool UserManagerAnswers() const;
    InstalledSchedule Query() const;
    // Installs or replaces ours. False with error saying what failed.
    bool Install(const WeekSchedule& schedule, const ScheduledCommand& command, std::string& error) const;
    bool Remove(std::string& error) const;

    std::string ServicePath() const;
    std::string TimerPath() const;

private:
    ProgramResult Run(const std::vector<std::string>& argv, const std::string& input = std::string()) const;
    bool Systemctl(const std::vector<std::string>& args, std::string& error) const;
    // The crontab's text; false (with error) when it cannot be read for another
    // reason than there being none.
    bool ReadCrontab(std::string& text, bool& available, std::string& error) const;
    bool RemoveCrontabLine(std::string& error) const;
    bool RemoveUnits(bool managerAnswers, std::string& error) const;

    std::string unitDir_;
    CommandRunner runner_;
};

// The user's XDG directories: the variable when it holds an absolute path, else
// the default under the home directory.
std::string UserConfigHome();
std::string UserStateHome();

namespace testhooks {
// ForThisUser() uses these while they are set (empty: the real ones).
void SetScheduleRunner(CommandRunner runner);
void SetScheduleUnitDir(std::string dir);
}  // namespace testhooks

}  // namespace platform
