#pragma once
// Where the program is, the process's current directory, and the rules for path
// texts that every layer shares.

#include <string>

namespace platform {

// Directory of the running executable, without a trailing '/'.
std::string ExecutableDir();

// Changes the current directory; returns false on failure (callers that
// ignore failure may do so).
bool SetCurrentDirectory(const std::string& dir);

// The directory that holds path, as POSIX dirname() gives it: trailing '/' are
// ignored, "." for a name without '/', "/" for a name in the root ("/a", "/").
std::string ParentOf(const std::string& path);

// Whether a tidied path loses its trailing '/' (directory paths) or keeps it
// (file paths, whose last '/' the dialogs leave as typed).
enum class TrailingSlash { Remove, Keep };

// The dialogs' tidying of a typed path: runs of '/' collapse to one; with
// TrailingSlash::Remove a trailing '/' goes, but the root "/" stays "/". '\' is an
// ordinary character here, and an empty text stays empty.
std::string TidyPath(const std::string& path, TrailingSlash trailing = TrailingSlash::Remove);

// Whether two paths name one directory: both exist (links followed) with the
// same device and inode, or neither exists and their tidied texts are equal.
// Letter case counts, as it does on this platform's file systems.
bool IsSameDirectory(const std::string& a, const std::string& b);

}  // namespace platform
