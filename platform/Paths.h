#pragma once
// Where the program is, and the process's current directory.

#include <string>

namespace platform {

// Directory of the running executable, without a trailing '/'.
std::string ExecutableDir();

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();

// Changes the current directory; returns false on failure (callers that
// ignore failure may do so).
bool SetCurrentDirectory(const std::string& dir);

// The text of path before its last '/', or "" when it has none.
std::string ParentOf(const std::string& path);

}  // namespace platform
