#pragma once
// Path helpers shared by the walker, the merge and the command. Paths inside the archive use
// '/' between components, with no leading or trailing '/'.

#include <algorithm>
#include <string>

namespace lha {

// Archive order: component by component in byte order, a directory before its contents.
// That is byte order with '/' below every other byte.
inline bool PathLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const int x = a[i] == '/' ? -1 : static_cast<unsigned char>(a[i]);
        const int y = b[i] == '/' ? -1 : static_cast<unsigned char>(b[i]);
        return x < y;
    }
    return a.size() < b.size();
}

inline std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

inline std::string ParentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

inline std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace lha
