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
#include <thread>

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

// The directory a temporary file for path goes into.
std::string DirectoryOf(const std::string& path) {
    auto pos = path.rfind('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

// A short name of our own, so a long destination name cannot make it too long.
std::string TempName(const std::string& dir) {
    static std::atomic<unsigned long> counter{0};
    auto now = static_cast<unsigned long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::string name = dir;
    if (name != "/") name += '/';
    name += ".brennick-";
    name += std::to_string(static_cast<long>(getpid()));
    name += '-';
    name += std::to_string(counter.fetch_add(1) ^ (now & 0xFFFFF));
    name += ".tmp";
    return name;
}

// Opens a new, empty temporary file in dir.
int CreateTempFile(const std::string& dir, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TempName(dir);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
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

FsResult CopySymlink(const std::string& src, const std::string& dst, const struct stat& st) {
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
        n = readlink(src.c_str(), target.data(), target.size());
        if (n < 0) return FsResult::Failure(errno);
        if (static_cast<std::size_t>(n) < target.size()) break;
        target.resize(target.size() * 2);
    }
    std::string link(target.data(), static_cast<std::size_t>(n));

    std::string dir = DirectoryOf(dst);
    std::string tmp;
    int rc = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = TempName(dir);
        rc = symlink(link.c_str(), tmp.c_str());
        if (rc == 0 || errno != EEXIST) break;
    }
    if (rc != 0) return FsResult::Failure(errno);

    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(AT_FDCWD, tmp.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
        rename(tmp.c_str(), dst.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return FsResult::Failure(err);
    }
    return FsResult::Success();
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
    out.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.size = static_cast<std::uint64_t>(st.st_size);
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
    // The kind is checked before opening, so a FIFO or a device is never
    // opened at all; the open then refuses links and re-checks the kind.
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return FsResult::Failure(errno);
    if (S_ISLNK(st.st_mode)) return CopySymlink(src, dst, st);
    if (!S_ISREG(st.st_mode)) return FsResult::Failure(EINVAL);

    int in = open(src.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return FsResult::Failure(errno);
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno ? errno : EINVAL;
        close(in);
        return FsResult::Failure(err);
    }

    std::string tmp;
    int out = CreateTempFile(DirectoryOf(dst), tmp);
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
    if (ok) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
        if (!ok) err = errno;
    }
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), dst.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return FsResult::Failure(err);
    }
    return FsResult::Success();
}

FsResult WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    std::string tmp;
    int out = CreateTempFile(DirectoryOf(path), tmp);
    if (out < 0) return FsResult::Failure(errno);
    bool ok = WriteAll(out, bytes.data(), bytes.size()) && fchmod(out, mode & 07777) == 0;
    int err = ok ? 0 : errno;
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return FsResult::Failure(err);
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

void SetAfterListingRead(std::function<void(const std::string& dir)> hook) {
    afterListingRead() = std::move(hook);
}

}  // namespace testhooks

}  // namespace platform
