#pragma once
// Opening a file with its default program: a file URL handed to the desktop, no
// shell and no command line.

#include <functional>
#include <string>

namespace fw {

// Opens path (relative to the current directory when relative). The result is not
// reported: the desktop tells the user itself when it cannot open the file.
void ShellOpen(const std::string& path);

// Tests: receives every path instead of the desktop; an empty function restores it.
void SetShellOpenHook(std::function<void(const std::string& path)> hook);

}  // namespace fw
