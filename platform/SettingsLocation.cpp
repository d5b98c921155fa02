#include "platform/SettingsLocation.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <cstdlib>
#include <vector>

#include "platform/Paths.h"

namespace platform {

namespace {

const char kFileName[] = "Brennick.ini";

// The XDG rules ignore a relative value as if it were unset.
bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string Join(std::string dir, const std::string& name) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && IsAbsolute(home)) return home;
    // cron and env -i may start the program without HOME.
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

}  // namespace

SettingsLocation LocateSettings(const SettingsInputs& in) {
    const std::string beside = Join(in.programDir.empty() ? "/" : in.programDir, kFileName);
    if (in.programDirWritable && !in.installed && !in.programDir.empty()) return {beside, std::string()};

    std::string configHome;
    if (IsAbsolute(in.xdgConfigHome))
        configHome = in.xdgConfigHome;
    else if (IsAbsolute(in.home))
        configHome = Join(in.home, ".config");
    // Nowhere of the user's own: a program that is not installed keeps the file
    // beside itself, as it always did; an installed one writes none.
    if (configHome.empty()) return in.installed ? SettingsLocation{std::string(), beside} : SettingsLocation{beside, ""};

    return {Join(Join(configHome, "Brennick"), kFileName), in.programDir.empty() ? std::string() : beside};
}

bool IsWithin(const std::string& path, const std::string& dir) {
    if (dir.empty() || path.compare(0, dir.size(), dir) != 0) return false;
    return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

SettingsInputs CurrentSettingsInputs() {
    SettingsInputs in;
    in.programDir = ExecutableDir();
    // /proc/self/exe is resolved already; the prefix may go through a link.
    if (char* prefix = realpath(BRENNICK_INSTALL_PREFIX, nullptr)) {
        in.installed = IsWithin(in.programDir, prefix);
        std::free(prefix);
    }
    in.programDirWritable = !in.programDir.empty() && access(in.programDir.c_str(), W_OK) == 0;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) in.xdgConfigHome = xdg;
    in.home = HomeDirectory();
    return in;
}

std::string SettingsFileToRead(const SettingsLocation& location) {
    if (!Exists(location.path) && Exists(location.startPath)) return location.startPath;
    return location.path;
}

bool MakeSettingsDirectory(const std::string& path) {
    const std::string dir = ParentOf(path);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string level = dir.substr(0, pos);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace platform
