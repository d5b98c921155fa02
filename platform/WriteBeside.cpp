#include "platform/WriteBeside.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

// A short name of our own, so a long target name cannot make it too long;
// hidden, so a file left by a killed process is not taken for a backup.
std::string TempName() {
    static std::atomic<unsigned long> counter{0};
    static const long pid = static_cast<long>(getpid());
    const auto now = static_cast<unsigned long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[64];
    std::snprintf(buf, sizeof buf, ".brennick-%ld-%lx.tmp", pid,
                  counter.fetch_add(1, std::memory_order_relaxed) ^ ((now >> 10) & 0xFFFFF000UL));
    return buf;
}

}  // namespace

FsResult WriteBesideThenRename(int dirfd, const std::string& name, const MakeEntry& make,
                               bool durable) {
    std::string tmp;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        tmp = TempName();
        err = make(dirfd, tmp.c_str());
    }
    if (err != 0) {
        // make may have left a partial entry under a name it did not take.
        if (err != EEXIST) unlinkat(dirfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    if (renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) {
        err = errno;
        unlinkat(dirfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    if (durable) (void)fsync(dirfd);  // makes the rename itself durable; best effort
    return FsResult::Success();
}

}  // namespace platform
