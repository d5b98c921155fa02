#include "platform/WriteBeside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

const char kPrefix[] = ".brennick-";
const char kSuffix[] = ".tmp";
const char kMarkSuffix[] = ".run";

std::string TempName() {
    static std::atomic<unsigned long> counter{0};
    const long pid = static_cast<long>(getpid());  // not cached: a forked child is another process
    const auto now = static_cast<unsigned long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%ld-%lx%s", kPrefix, pid,
                  counter.fetch_add(1, std::memory_order_relaxed) ^ ((now >> 10) & 0xFFFFF000UL), kSuffix);
    return buf;
}

std::function<void()>& BeforeRename() {
    static std::function<void()> hook;
    return hook;
}

// Whether the process pid may still be running: a process of another user
// (EPERM) counts as running.
bool ProcessAlive(long pid) {
    if (pid <= 0) return true;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Removes name from dirfd if it is still a stale temporary entry: for a file,
// only while this holds the file's lock, and only the very file locked.
bool RemoveIfStale(int dirfd, const char* name) {
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) return unlinkat(dirfd, name, 0) == 0;  // a link cannot be held open
    if (!S_ISREG(st.st_mode)) return false;
    const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, now;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
        fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
        removed = unlinkat(dirfd, name, 0) == 0;
    close(fd);  // releases the lock
    return removed;
}

}  // namespace

namespace {
// ".brennick-" PID "-" HEX suffix.
bool HasOurForm(const std::string& name, const char* suffix, long& pid) {
    const std::size_t pre = sizeof kPrefix - 1, suf = std::strlen(suffix);
    if (name.size() < pre + suf + 3 || name.compare(0, pre, kPrefix) != 0 ||
        name.compare(name.size() - suf, suf, suffix) != 0)
        return false;
    std::size_t i = pre;
    long value = 0;
    const std::size_t pidStart = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - pidStart < 10)
        value = value * 10 + (name[i++] - '0');
    if (i == pidStart || name[i] != '-') return false;
    const std::size_t hexStart = ++i, end = name.size() - suf;
    if (hexStart == end || end - hexStart > 16) return false;
    for (; i < end; ++i)
        if (!std::strchr("0123456789abcdef", name[i])) return false;
    pid = value;
    return true;
}
}  // namespace

bool IsTemporaryName(const std::string& name, long& pid) { return HasOurForm(name, kSuffix, pid); }

bool IsRunMarkerName(const std::string& name) {
    long pid = 0;
    return HasOurForm(name, kMarkSuffix, pid);
}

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
    if (BeforeRename()) BeforeRename()();
    if (renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) {
        err = errno;
        unlinkat(dirfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    if (durable) (void)fsync(dirfd);  // makes the rename itself durable; best effort
    return FsResult::Success();
}

int RemoveStaleTemporaries(int dirfd, const std::function<bool(const std::string&)>& keep) {
    const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return 0;
    }
    const long self = static_cast<long>(getpid());
    int removed = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' || std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
        const std::string name = e->d_name;
        long pid = 0;
        if (!IsTemporaryName(name, pid) || pid == self || ProcessAlive(pid) || (keep && keep(name)))
            continue;
        if (RemoveIfStale(dirfd, e->d_name)) ++removed;
    }
    closedir(d);
    return removed;
}

RunMarker::~RunMarker() {
    if (fd_ >= 0) close(fd_);
    if (dirfd_ >= 0) close(dirfd_);
}

bool RunMarker::Place(int dirfd, const std::function<bool(const std::string&)>& keep) {
    dirfd_ = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (dirfd_ < 0) return true;
    const int fd = openat(dirfd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return true;
    }
    const long self = static_cast<long>(getpid());
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' || std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
        const std::string name = e->d_name;
        long pid = 0;
        if (keep && keep(name)) continue;
        if (IsTemporaryName(name, pid)) {
            if (pid != self && !ProcessAlive(pid)) RemoveIfStale(dirfd_, e->d_name);
        } else if (IsRunMarkerName(name)) {
            // A marker no one holds locked is a run's that was killed. One
            // caught in the moment before its run locks it only costs a sweep.
            const int m = openat(dirfd_, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (m < 0) continue;
            if (flock(m, LOCK_EX | LOCK_NB) == 0) stale_.push_back(name);
            close(m);
        }
    }
    closedir(d);

    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%ld-%lx%s", kPrefix, self,
                      counter.fetch_add(1, std::memory_order_relaxed), kMarkSuffix);
        fd_ = openat(dirfd_, buf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            name_ = buf;
            (void)flock(fd_, LOCK_EX);
        } else if (errno != EEXIST) {
            break;
        }
    }
    return fd_ < 0 || !stale_.empty();
}

void RunMarker::Clear() {
    if (dirfd_ < 0) return;
    if (fd_ >= 0) {
        // Only the very file placed: a copy may have put the user's file of
        // that name there meanwhile.
        struct stat held, now;
        if (fstat(fd_, &held) == 0 && fstatat(dirfd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            unlinkat(dirfd_, name_.c_str(), 0);
        close(fd_);
        fd_ = -1;
    }
    for (const std::string& name : stale_) RemoveIfStale(dirfd_, name.c_str());
    stale_.clear();
    close(dirfd_);
    dirfd_ = -1;
}

namespace testhooks {
void SetBeforeRename(std::function<void()> hook) { BeforeRename() = std::move(hook); }
}  // namespace testhooks

}  // namespace platform
