#pragma once
// Where Brennick.ini lives. Beside the program when the program is not
// installed and its directory can be written (a build tree, a portable copy);
// otherwise in the user's configuration directory. An installed program never
// writes there, root's included: a file there would seed every other user and
// outlive the package. While the user's file does not exist yet, a
// Brennick.ini beside the program gives the starting values.

#include <string>

namespace platform {

// What the rule depends on, so that it can be decided without touching the
// process's environment.
struct SettingsInputs {
    std::string programDir;           // the executable's directory; "" when unknown
    bool programDirWritable = false;
    bool installed = false;           // programDir lies under the install prefix
    std::string xdgConfigHome;        // XDG_CONFIG_HOME as set; "" when unset
    std::string home;                 // the user's home directory; "" when unknown
};

struct SettingsLocation {
    std::string path;       // read at start-up, written at the end
    std::string startPath;  // read instead while path does not exist; "" when none
};

// An installed program with no home of the user's own gets an empty path:
// the starting values are read, nothing is written.
SettingsLocation LocateSettings(const SettingsInputs& inputs);

// True when path is dir or lies below it (texts compared as they are).
bool IsWithin(const std::string& path, const std::string& dir);

// The inputs of the running process: /proc/self/exe, access(2) on its
// directory, whether that lies under the install prefix fixed at build time
// (links resolved), XDG_CONFIG_HOME, HOME or else the password database.
SettingsInputs CurrentSettingsInputs();

// The file to read: path when it exists, else startPath when that exists,
// else path (missing: the defaults).
std::string SettingsFileToRead(const SettingsLocation& location);

// Makes the missing directories above path, each with mode 0700 as the XDG
// base directory rules ask. False when one cannot be made.
bool MakeSettingsDirectory(const std::string& path);

}  // namespace platform
