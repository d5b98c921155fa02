/*
 * Installs, reads back and removes one schedule through two backends, systemd user units and a
 * crontab line. Install asks whether the user's service manager answers and picks the backend,
 * then clears what the other one may still hold. Query trusts the files and the crontab, not the
 * manager. All commands pass through the stored runner, and their failures come back as text in an
 * error string. The crontab can only be replaced whole, so each change reads it first and stops if
 * that fails.
 */
#include "platform/ScheduleInstaller.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/SettingsLocation.h"

namespace platform {

namespace {

// Read only when ForThisUser builds an installer; one built earlier keeps the runner and directory
// it was given.
CommandRunner g_runner;
std::string g_unitDir;

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string Joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

// Prefers the program's own error text. "crontab -l" ending with status 1 and no error output
// gives "crontab -l: exit status 1".
std::string Failure(const std::vector<std::string>& argv, const ProgramResult& r) {
    std::string why = Trimmed(r.err);
    if (why.empty()) why = r.status == -1 ? "cannot be started" : "exit status " + std::to_string(r.status);
    return Joined(argv) + ": " + why;
}


// Empty when the variable is not absolute and no home is known. With home "/home/user" and
// ".config" the result is "/home/user/.config".
std::string XdgHome(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const std::string home = CurrentSettingsInputs().home;
    return home.empty() ? std::string() : home + "/" + fallback;
}

}  // namespace

std::string UserConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }
std::string UserStateHome() { return XdgHome("XDG_STATE_HOME", ".local/state"); }

namespace testhooks {
void SetScheduleRunner(CommandRunner runner) { g_runner = std::move(runner); }
void SetScheduleUnitDir(std::string dir) { g_unitDir = std::move(dir); }
}  // namespace testhooks

ScheduleInstaller::ScheduleInstaller(std::string unitDir, CommandRunner runner)
    : unitDir_(std::move(unitDir)), runner_(std::move(runner)) {}

// The directory stays empty when no configuration home is found; Install then goes to the crontab,
// and RemoveUnits has nothing to do.
ScheduleInstaller ScheduleInstaller::ForThisUser() {
    std::string dir = g_unitDir;
    if (dir.empty()) {
        const std::string config = UserConfigHome();
        if (!config.empty()) dir = config + "/systemd/user";
    }
    CommandRunner runner = g_runner;
    // The wrapper leaves RunProgram's time limit at its default of 30 seconds, since a
    // CommandRunner has no parameter for it.
    if (!runner) runner = [](const std::vector<std::string>& argv, const std::string& input) {
        return RunProgram(argv, input);
    };
    return ScheduleInstaller(dir, runner);
}

std::string ScheduleInstaller::ServicePath() const { return unitDir_ + "/" + kServiceUnitName; }
std::string ScheduleInstaller::TimerPath() const { return unitDir_ + "/" + kTimerUnitName; }

ProgramResult ScheduleInstaller::Run(const std::vector<std::string>& argv, const std::string& input) const {
    return runner_(argv, input);
}

// error is written only on failure, so a caller can chain calls with || and keep the message of
// the one that failed.
bool ScheduleInstaller::Systemctl(const std::vector<std::string>& args, std::string& error) const {
    std::vector<std::string> argv{"systemctl", "--user"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult r = Run(argv);
    if (r.Ok()) return true;
    error = Failure(argv, r);
    return false;
}

// A successful exit alone is not enough: the manager must also have returned a version, which an
// empty reply lacks.
bool ScheduleInstaller::UserManagerAnswers() const {
    const ProgramResult r = Run({"systemctl", "--user", "show", "--property=Version", "--value"});
    return r.Ok() && !Trimmed(r.out).empty();
}

// Three outcomes: true with available set means text is the whole crontab, possibly empty; true
// without it means crontab could not be started; false means the content is unknown and must not
// be overwritten.
bool ScheduleInstaller::ReadCrontab(std::string& text, bool& available, std::string& error) const {
    text.clear();
    const std::vector<std::string> argv{"crontab", "-l"};
    const ProgramResult r = Run(argv);
    available = r.status != -1;
    if (r.Ok()) {
        text = r.out;
        return true;
    }
    if (!available) return true;  // no cron on this machine: nothing of ours there either
    // Only this answer means "empty"; on any other failure the user's lines are
    // unknown, and writing a crontab now would lose them.
    if (r.status == 1 && r.err.find("no crontab for") != std::string::npos) return true;
    error = Failure(argv, r);
    return false;
}

// Writes only if a line of ours was found, so a crontab without one is left exactly as it is.
bool ScheduleInstaller::RemoveCrontabLine(std::string& error) const {
    std::string text;
    bool available = false;
    if (!ReadCrontab(text, available, error)) return false;
    if (!available) return true;
    std::string kept;
    bool found = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline drops the line break, so it is put back; a last line that had none gains one.
        if (IsOurCrontabLine(line)) found = true;
        else kept += line + "\n";
    }
    if (!found) return true;
    // "crontab -" replaces the whole table with its standard input, so kept has to carry each line
    // that is to survive.
    const std::vector<std::string> argv{"crontab", "-"};
    const ProgramResult r = Run(argv, kept);
    if (r.Ok()) return true;
    error = Failure(argv, r);
    return false;
}

bool ScheduleInstaller::RemoveUnits(bool managerAnswers, std::string& error) const {
    if (unitDir_.empty()) return true;
    // One file is enough to count as present, so a half-removed pair is still cleaned up.
    const bool present = PathExists(TimerPath()) || PathExists(ServicePath());
    if (!present) return true;
    // A timer that is not loaded cannot be stopped: its files going is enough.
    if (managerAnswers && !Systemctl({"disable", "--now", kTimerUnitName}, error)) return false;
    // Without the manager the link that enabled the timer goes by hand.
    const std::string wanted = unitDir_ + "/timers.target.wants/" + kTimerUnitName;
    // The link may never have existed: a failed unlink counts as an error only if the path is
    // still there afterwards.
    for (const std::string& path : {wanted, TimerPath(), ServicePath()})
        if (unlink(path.c_str()) != 0 && PathExists(path)) {
            error = path + ": cannot be removed";
            return false;
        }
    // The manager holds the units in memory until it reloads, so it is told once the files are
    // gone.
    if (managerAnswers) return Systemctl({"daemon-reload"}, error);
    return true;
}

// A readable timer file wins and the crontab is not looked at. If its calendar cannot be parsed,
// known stays false but when still holds the text for showing.
InstalledSchedule ScheduleInstaller::Query() const {
    InstalledSchedule found;
    std::string text;
    if (!unitDir_.empty() && ReadWholeFile(TimerPath(), text)) {
        found.backend = ScheduleBackend::SystemdUser;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("OnCalendar=", 0) == 0) {
                // 11 is the length of "OnCalendar=", so "OnCalendar=Sun *-*-* 03:00:00" leaves
                // "Sun *-*-* 03:00:00".
                found.when = Trimmed(line.substr(11));
                found.known = ParseOnCalendar(found.when, found.schedule);
            }
        return found;
    }
    bool available = false;
    if (!ReadCrontab(text, available, found.error)) return found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (IsOurCrontabLine(line)) {
            found.backend = ScheduleBackend::Crontab;
            found.when = CrontabTimeFields(line);
            found.known = ParseCrontabLine(line, found.schedule);
            break;
        }
    return found;
}

// A schedule without a day is a removal. The paths are checked before anything is written, so a
// refused one leaves the earlier schedule in place.
bool ScheduleInstaller::Install(const WeekSchedule& schedule, const ScheduledCommand& command,
                                std::string& error) const {
    if (!schedule.AnyDay()) return Remove(error);
    if (!IsSchedulablePath(command.program) || !IsSchedulablePath(command.settingsFile)) {
        error = "a path that cannot be scheduled: " + command.settingsFile;
        return false;
    }
    if (UserManagerAnswers() && !unitDir_.empty()) {
        if (!IsUnitProgramPath(command.program)) {
            error = "a program path that systemd does not take: " + command.program;
            return false;
        }
        // Takes the path of a file and makes the directories above it; levels that already exist
        // are accepted.
        if (!MakeSettingsDirectory(ServicePath())) {
            error = unitDir_ + ": cannot be made";
            return false;
        }
        for (const auto& [path, text] : {std::pair<std::string, std::string>{ServicePath(), ServiceUnitText(command)},
                                         std::pair<std::string, std::string>{TimerPath(), TimerUnitText(schedule)}})
            if (!WriteFileAtomically(path, text, 0644)) {
                error = path + ": cannot be written";
                return false;
            }
        // A running timer keeps its old calendar until it is started again.
        if (!Systemctl({"daemon-reload"}, error) || !Systemctl({"enable", kTimerUnitName}, error) ||
            !Systemctl({"restart", kTimerUnitName}, error)) {
            // Half a schedule is none: what was put there goes again.
            std::string ignored;
            (void)RemoveUnits(true, ignored);
            return false;
        }
        std::string ignored;
        (void)RemoveCrontabLine(ignored);  // one schedule of ours, not two
        return true;
    }

    // From here on the crontab is the backend: no manager answered, or there is no unit directory.
    std::string text;
    bool available = false;
    if (!ReadCrontab(text, available, error)) return false;
    if (!available) {
        error = "neither a systemd user manager nor crontab answers";
        return false;
    }
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!IsOurCrontabLine(line)) kept += line + "\n";
    const std::vector<std::string> argv{"crontab", "-"};
    // Older lines of ours were dropped above and the new one goes last, so installing twice still
    // leaves one.
    const ProgramResult r = Run(argv, kept + CrontabLine(schedule, command) + "\n");
    if (!r.Ok()) {
        error = Failure(argv, r);
        return false;
    }
    // Unit files of an earlier schedule, made while a manager answered.
    return RemoveUnits(false, error);
}

// Clears both backends, since the schedule may date from a time when the other one was in use. If
// the units cannot be removed, the crontab is not touched.
bool ScheduleInstaller::Remove(std::string& error) const {
    const bool manager = UserManagerAnswers();
    if (!RemoveUnits(manager, error)) return false;
    return RemoveCrontabLine(error);
}

}  // namespace platform
