#pragma once
// The process's current directory follows the backup settings file last loaded
// or saved, so that relative entry directories and a relative log path resolve
// against the file's folder. The document leaves the process alone; the window's
// settings-file commands and the headless run move it, after every load and
// every successful save.

#include <string>

namespace settings {

// To the text of path before its last '/' ("." without one, "/" for the root);
// a failure is ignored and leaves the current directory where it was.
void FollowSettingsFile(const std::string& path);

}  // namespace settings
