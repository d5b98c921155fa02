#include "platform/Paths.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string ExecutableDir() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    std::string exe(buf.data(), static_cast<size_t>(n));
    std::string dir = ParentOf(exe);
    return dir.empty() ? std::string("/") : dir;
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size())) return std::string();
    return std::string(buf.data());
}

bool SetCurrentDirectory(const std::string& dir) {
    return !dir.empty() && chdir(dir.c_str()) == 0;
}

std::string ParentOf(const std::string& path) {
    auto pos = path.rfind('/');
    if (pos == std::string::npos) return std::string();
    return path.substr(0, pos);
}

}  // namespace platform
