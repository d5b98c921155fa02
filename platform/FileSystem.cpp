#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/Paths.h"

namespace platform {

namespace {

struct ListingFault {
    bool active = false;
    std::string dir;
    int entries = 0;
};

ListingFault& listingFault() {
    static ListingFault fault;
    return fault;
}

std::function<void(const std::string&)>& afterListingRead() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A short name of our own, so a long destination name cannot make it too long.
std::string TempName(const std::string& prefix) {
    static std::atomic<unsigned long> counter{0};
    static const long pid = static_cast<long>(getpid());
    auto now = static_cast<unsigned long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::string name = prefix;
    name += ".brennick-";
    name += std::to_string(pid);
    name += '-';
    name += std::to_string(counter.fetch_add(1) ^ (now & 0xFFFFF));
    name += ".tmp";
    return name;
}

// What goes before a temporary file's name so that it lands beside path: the
// directory part when path is a whole path, nothing when it is relative to an
// open directory.
std::string TempPrefix(int dirfd, const std::string& path) {
    if (dirfd != AT_FDCWD) return std::string();
    std::string dir = ParentOf(path);
    return dir == "/" ? dir : dir + "/";
}

// Opens a new, empty temporary file beside the destination.
int CreateTempFile(int dirfd, const std::string& prefix, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempName(prefix);
        int fd = openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The process's file-creation mask, read once without changing it (umask()
// would change it for every thread for a moment); -1 when it cannot be read.
int CreationMask() {
    static const int mask = [] {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Umask:", 0) == 0) return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
        }
        return -1;
    }();
    return mask;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadWriteCopy(int in, int out) {
    static thread_local std::vector<char> buffer(1 << 17);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
}

// The kernel's copy; falls back to read/write where the kernel cannot do it
// for this pair of files (another file system, an old kernel, a special fs).
bool CopyData(int in, int out) {
    for (;;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF || errno == EPERM || errno == ETXTBSY)
            return ReadWriteCopy(in, out);
        return false;
    }
}

FsResult CopySymlinkAt(int srcfd, const std::string& src, int dstfd, const std::string& dst) {
    struct stat st;
    if (fstatat(srcfd, src.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FsResult::Failure(errno);
    if (!S_ISLNK(st.st_mode)) return FsResult::Failure(EINVAL);
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
        n = readlinkat(srcfd, src.c_str(), target.data(), target.size());
        if (n < 0) return FsResult::Failure(errno);
        if (static_cast<std::size_t>(n) < target.size()) break;
        target.resize(target.size() * 2);
    }
    std::string link(target.data(), static_cast<std::size_t>(n));

    const std::string prefix = TempPrefix(dstfd, dst);
    std::string tmp;
    int rc = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = TempName(prefix);
        rc = symlinkat(link.c_str(), dstfd, tmp.c_str());
        if (rc == 0 || errno != EEXIST) break;
    }
    if (rc != 0) return FsResult::Failure(errno);

    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(dstfd, tmp.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
        renameat(dstfd, tmp.c_str(), dstfd, dst.c_str()) != 0) {
        int err = errno;
        unlinkat(dstfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    return FsResult::Success();
}

// Unnamed files are given their name through /proc/self/fd, which needs no
// privilege (AT_EMPTY_PATH would).
bool& unnamedTempFilesAllowed() {
    static bool allowed = true;
    return allowed;
}

bool ProcFdUsable() {
    static const bool usable = access("/proc/self/fd", X_OK) == 0;
    return usable && unnamedTempFilesAllowed();
}

// Gives the finished unnamed file fd the name dst: linked straight in when
// dst does not exist yet, else linked under a temporary name and renamed
// over dst so the previous copy is replaced in one step.
FsResult PublishUnnamed(int fd, int dstfd, const std::string& dst) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, dstfd, dst.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return FsResult::Success();
    if (errno != EEXIST) return FsResult::Failure(errno);
    const std::string prefix = TempPrefix(dstfd, dst);
    std::string tmp;
    int rc = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = TempName(prefix);
        rc = linkat(AT_FDCWD, proc, dstfd, tmp.c_str(), AT_SYMLINK_FOLLOW);
        if (rc == 0 || errno != EEXIST) break;
    }
    if (rc != 0) return FsResult::Failure(errno);
    if (renameat(dstfd, tmp.c_str(), dstfd, dst.c_str()) != 0) {
        int err = errno;
        unlinkat(dstfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    return FsResult::Success();
}

// src and dst are names relative to srcfd and dstfd (or whole paths with
// AT_FDCWD). known, when given, is the source's kind as read just before.
FsResult CopyAt(int srcfd, const std::string& src, int dstfd, const std::string& dst,
                const FileStatus* known) {
    // The kind is checked before opening, so a FIFO or a device is never
    // opened at all; the open then refuses links and re-checks the kind.
    bool isLink, isRegular;
    if (known) {
        isLink = known->isSymlink;
        isRegular = known->isRegular;
    } else {
        struct stat st;
        if (fstatat(srcfd, src.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return FsResult::Failure(errno);
        isLink = S_ISLNK(st.st_mode);
        isRegular = S_ISREG(st.st_mode);
    }
    if (isLink) return CopySymlinkAt(srcfd, src, dstfd, dst);
    if (!isRegular) return FsResult::Failure(EINVAL);

    int in = openat(srcfd, src.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        int err = errno;
        // Replaced by a link since it was examined: copy what is there now.
        if (err == ELOOP && known) return CopyAt(srcfd, src, dstfd, dst, nullptr);
        return FsResult::Failure(err);
    }
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno ? errno : EINVAL;
        close(in);
        return FsResult::Failure(err);
    }

    // Created with the final permission bits when the creation mask lets them
    // through, which saves a call per file; otherwise set afterwards.
    const mode_t wanted = st.st_mode & 07777;
    const int mask = CreationMask();
    const bool needChmod = mask < 0 || ((wanted & 0777) & ~static_cast<mode_t>(mask)) != wanted;
    // An unnamed file first (O_TMPFILE): whatever stops the copy, even the
    // process being killed, nothing is left behind. Where the file system
    // cannot make one, a named temporary file beside the destination.
    const mode_t createMode = needChmod ? 0600 : (wanted & 0777);
    std::string tmp;
    int out = -1;
    const bool unnamed = ProcFdUsable() &&
                         (out = openat(dstfd, dstfd == AT_FDCWD ? ParentOf(dst).c_str() : ".",
                                       O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode)) >= 0;
    if (!unnamed) out = CreateTempFile(dstfd, TempPrefix(dstfd, dst), createMode, tmp);
    if (out < 0) {
        int err = errno;
        close(in);
        return FsResult::Failure(err);
    }

    // No fsync: the rename keeps a half-written copy from ever taking the
    // destination's name, which is what a backup run needs.
    bool ok = CopyData(in, out);
    int err = ok ? 0 : errno;
    close(in);
    if (ok && needChmod && fchmod(out, wanted) != 0) {
        ok = false;
        err = errno;
    }
    if (ok) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out, times) != 0) {
            ok = false;
            err = errno;
        }
    }
    if (unnamed) {
        if (ok) {
            FsResult linked = PublishUnnamed(out, dstfd, dst);
            ok = linked.ok;
            err = linked.error;
        }
        close(out);
        return ok ? FsResult::Success() : FsResult::Failure(err);
    }
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && renameat(dstfd, tmp.c_str(), dstfd, dst.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlinkat(dstfd, tmp.c_str(), 0);
        return FsResult::Failure(err);
    }
    return FsResult::Success();
}

void FillStatus(const struct stat& st, FileStatus& out) {
    out.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.isRegular = S_ISREG(st.st_mode);
    out.isSymlink = S_ISLNK(st.st_mode);
}

}  // namespace

FsResult GetAttributes(const std::string& path, Attributes& out) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return FsResult::Failure(errno);
    out.isDirectory = S_ISDIR(st.st_mode);
    out.isSymlink = S_ISLNK(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    return FsResult::Success();
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

FsResult CreateDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

FsResult GetFileStatus(const std::string& path, FileStatus& out) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return FsResult::Failure(errno);
    FillStatus(st, out);
    return FsResult::Success();
}

FsResult DirListing::Open(const std::string& dir) {
    Close();
    DIR* d = opendir(dir.c_str());
    if (!d) return FsResult::Failure(errno);
    int dfd = dirfd(d);
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) brokeOff_ = true;
            break;
        }
        DirEntry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_DIR) {
            entry.isDirectory = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            entry.isDirectory =
                fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries_.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(entries_.begin(), entries_.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

    const ListingFault& fault = listingFault();
    if (fault.active && (fault.dir.empty() || fault.dir == dir) &&
        entries_.size() > static_cast<std::size_t>(fault.entries)) {
        entries_.resize(static_cast<std::size_t>(fault.entries));
        brokeOff_ = true;
    }
    if (afterListingRead()) afterListingRead()(dir);
    return FsResult::Success();
}

DirListing::Step DirListing::Next(DirEntry& out) {
    if (next_ < entries_.size()) {
        out = std::move(entries_[next_++]);
        return Step::Entry;
    }
    return brokeOff_ ? Step::Error : Step::End;
}

void DirListing::Close() {
    entries_.clear();
    entries_.shrink_to_fit();
    next_ = 0;
    brokeOff_ = false;
}

FsResult CopyFile(const std::string& src, const std::string& dst) {
    return CopyAt(AT_FDCWD, src, AT_FDCWD, dst, nullptr);
}

DirHandle::~DirHandle() { Close(); }

FsResult DirHandle::Open(const std::string& path) {
    Close();
    path_ = path;
    fd_ = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

void DirHandle::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// Without a descriptor (the directory was missing, or none was free) the
// whole path is used, with the same outcome.
static int DirFd(const DirHandle& dir, const std::string& name, std::string& where) {
    if (dir.fd() >= 0) {
        where = name;
        return dir.fd();
    }
    where = dir.path() == "/" ? "/" + name : dir.path() + "/" + name;
    return AT_FDCWD;
}

FsResult DirHandle::Status(const std::string& name, FileStatus& out) const {
    std::string where;
    int fd = DirFd(*this, name, where);
    struct stat st;
    if (fstatat(fd, where.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FsResult::Failure(errno);
    FillStatus(st, out);
    return FsResult::Success();
}

FsResult CopyFileAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle& dstDir,
                    const std::string& dstName, const FileStatus* known) {
    std::string src, dst;
    int srcfd = DirFd(srcDir, srcName, src);
    int dstfd = DirFd(dstDir, dstName, dst);
    return CopyAt(srcfd, src, dstfd, dst, known);
}

FsResult WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    // A link is followed, so the file it names is replaced and the link stays.
    std::string target = path;
    struct stat st {};
    bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* real = realpath(target.c_str(), nullptr);
        if (!real) return FsResult::Failure(errno);
        target = real;
        std::free(real);
        exists = stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode)) return FsResult::Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    // A replaced file keeps its permission bits (and, for root, its owner); a
    // new one gets mode under the creation mask.
    std::string tmp;
    int out = CreateTempFile(AT_FDCWD, TempPrefix(AT_FDCWD, target), exists ? 0600 : (mode & 07777), tmp);
    if (out < 0) return FsResult::Failure(errno);
    bool ok = WriteAll(out, bytes.data(), bytes.size());
    int err = ok ? 0 : errno;
    if (ok && exists) {
        if (fchmod(out, st.st_mode & 07777) != 0) {
            ok = false;
            err = errno;
        } else if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            (void)!fchown(out, st.st_uid, st.st_gid);  // only root can; others keep theirs
        }
    }
    // Settings are written seldom and must survive a crash right after.
    if (ok && fsync(out) != 0) {
        ok = false;
        err = errno;
    }
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return FsResult::Failure(err);
    }
    std::string dir = ParentOf(target);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);  // makes the rename itself durable; best effort
        close(dfd);
    }
    return FsResult::Success();
}

AppendFile::~AppendFile() { Abort(); }

FsResult AppendFile::Open(const std::string& path) {
    Abort();
    // Non-blocking open so a FIFO at the log's path cannot hang the run.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
    if (fd < 0) return FsResult::Failure(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno ? errno : EINVAL;
        close(fd);
        return FsResult::Failure(err);
    }
    // Another program writing its block gets a moment to finish its line;
    // after that this job runs without a log rather than waiting for a whole
    // backup of the other program.
    for (int attempt = 0;; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        int err = errno;
        if ((err != EWOULDBLOCK && err != EINTR) || attempt >= 10) {
            close(fd);
            return FsResult::Failure(err);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    return FsResult::Success();
}

FsResult AppendFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0) return FsResult::Failure(EBADF);
    if (!WriteAll(fd_, data, size)) return FsResult::Failure(errno);
    return FsResult::Success();
}

FsResult AppendFile::Close() {
    if (fd_ < 0) return FsResult::Success();
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

void AppendFile::Abort() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

namespace testhooks {

void SetListingBreakOff(const std::string& dir, int entries) {
    ListingFault& fault = listingFault();
    fault.active = entries >= 0;
    fault.dir = dir;
    fault.entries = entries;
}

void ClearListingBreakOff() { listingFault() = ListingFault{}; }

void SetUnnamedTempFiles(bool allowed) { unnamedTempFilesAllowed() = allowed; }

void SetAfterListingRead(std::function<void(const std::string& dir)> hook) {
    afterListingRead() = std::move(hook);
}

}  // namespace testhooks

}  // namespace platform
