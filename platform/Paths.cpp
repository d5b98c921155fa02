/*
 * Works out where the executable lies, what directory holds a path and whether two paths mean one
 * directory. ParentOf and TidyPath handle text alone; ExecutableDir passes the link target it
 * reads to ParentOf, and IsSameDirectory compares TidyPath results only when stat succeeds for
 * neither path.
 */
#include "platform/Paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string ExecutableDir() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating NUL, so the length must come from n.
    std::string exe(buf.data(), static_cast<size_t>(n));
    return ParentOf(exe);
}

bool SetCurrentDirectory(const std::string& dir) {
    return !dir.empty() && chdir(dir.c_str()) == 0;
}

std::string ParentOf(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? "." : "/";  // "" or only slashes
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    // Skips a whole run of slashes: for "a//b" slash is 2 and last is 0, giving "a".
    size_t last = path.find_last_not_of('/', slash);
    if (last == std::string::npos) return "/";
    return path.substr(0, last + 1);
}

std::string TidyPath(const std::string& path, TrailingSlash trailing) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    if (trailing == TrailingSlash::Remove && out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool IsSameDirectory(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool aExists = !a.empty() && stat(a.c_str(), &sa) == 0;
    const bool bExists = !b.empty() && stat(b.c_str(), &sb) == 0;
    if (aExists && bExists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists || bExists) return false;
    return TidyPath(a) == TidyPath(b);
}

}  // namespace platform
