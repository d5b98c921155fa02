#pragma once
// Where Brennick.ini lives. Beside the program when the program's directory can
// be written (a build tree, a portable copy); otherwise in the user's
// configuration directory, because an installed program's directory is not the
// user's to write and every change would be lost at exit. While that file does
// not exist yet, a Brennick.ini beside the program gives the starting values.

#include <string>

namespace platform {

// What the rule depends on, so that it can be decided without touching the
// process's environment.
struct SettingsInputs {
    std::string programDir;           // the executable's directory; "" when unknown
    bool programDirWritable = false;
    std::string xdgConfigHome;        // XDG_CONFIG_HOME as set; "" when unset
    std::string home;                 // the user's home directory; "" when unknown
};

struct SettingsLocation {
    std::string path;       // read at start-up, written at the end
    std::string startPath;  // read instead while path does not exist; "" when none
};

SettingsLocation LocateSettings(const SettingsInputs& inputs);

// The inputs of the running process: /proc/self/exe, access(2) on its
// directory, XDG_CONFIG_HOME, HOME or else the password database.
SettingsInputs CurrentSettingsInputs();

// The file to read: path when it exists, else startPath when that exists,
// else path (missing: the defaults).
std::string SettingsFileToRead(const SettingsLocation& location);

// Makes the missing directories above path, each with mode 0700 as the XDG
// base directory rules ask. False when one cannot be made.
bool MakeSettingsDirectory(const std::string& path);

}  // namespace platform
