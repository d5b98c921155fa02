#include "platform/FileSystem.h"

#include "platform/Paths.h"
#include "platform/WriteBeside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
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

// The directory that holds path and the name in it.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    dir = ParentOf(path);
    auto pos = path.rfind('/');
    name = pos == std::string::npos ? path : path.substr(pos + 1);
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

// written, when given, counts the bytes written, also when a write fails.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t* written = nullptr) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (written) *written += static_cast<std::size_t>(n);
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

// The kernel's copy (measured faster than sendfile and read/write for small
// files too, see bench/copy); read/write where the kernel cannot do it for this
// pair of files (another file system, an old kernel, a special fs). size is
// the file's size when opened: once that much is copied, no call is spent on
// finding the end (the copy is the file as it was opened).
bool CopyData(int in, int out, std::uint64_t size) {
    std::uint64_t copied = 0;
    for (;;) {
        if (copied >= size && size > 0) return true;
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) return true;
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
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
    const std::string link(target.data(), static_cast<std::size_t>(n));
    return WriteBesideThenRename(dstfd, dst, [&](int dfd, const char* tmp) {
        if (symlinkat(link.c_str(), dfd, tmp) != 0) return errno;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (utimensat(dfd, tmp, times, AT_SYMLINK_NOFOLLOW) != 0) return errno == EEXIST ? EIO : errno;
        return 0;
    });
}

// From this size on a replacing copy is made in an unnamed file too (see CopyAt).
const std::uint64_t kUnnamedCopyFrom = 1 << 20;

// Whether an open file can be given a name through /proc/self/fd.
bool ProcFdLinks() {
    static const bool available = access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Bytes the next append writes before it fails; negative for no fault.
std::atomic<long long>& AppendFault() {
    static std::atomic<long long> bytes{-1};
    return bytes;
}

std::function<void(std::uint64_t)>& DuringCopy() {
    static std::function<void(std::uint64_t)> hook;
    return hook;
}

// Writes the data, permission bits and times of in (status st) into out.
// Returns 0 or an errno.
int FillCopy(int in, int out, const struct stat& st, bool needChmod) {
    if (DuringCopy()) DuringCopy()(static_cast<std::uint64_t>(st.st_size));
    if (!CopyData(in, out, static_cast<std::uint64_t>(st.st_size))) return errno ? errno : EIO;
    if (needChmod && fchmod(out, st.st_mode & 07777) != 0) return errno;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) return errno;
    return 0;
}

// Gives the whole unnamed file out its name dst. Where nothing is there yet,
// one link does it: one directory operation, and nothing named ever held a
// part of it. Where a previous copy is there, the file is linked under a
// temporary name, held locked, and renamed over it.
// Links the open file out in as name of dirfd; 0 or an errno. Kernels from
// 6.10 let the process that opened a file link it by its descriptor, which
// spares the lookup of /proc/self/fd/N; older ones refuse that to all but the
// privileged, and then /proc is used, from the first refusal on.
int LinkOpenFile(int out, int dirfd, const char* name) {
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(out, "", dirfd, name, AT_EMPTY_PATH) == 0) return 0;
        const int err = errno;
        if (err != ENOENT && err != EPERM && err != EINVAL) return err;
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
        if (linkat(AT_FDCWD, proc, dirfd, name, AT_SYMLINK_FOLLOW) != 0) return errno;
        byDescriptor.store(false, std::memory_order_relaxed);
        return 0;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    return linkat(AT_FDCWD, proc, dirfd, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

FsResult PublishUnnamed(int out, int dstfd, const std::string& dst, bool replacing) {
    if (!replacing) {
        const int err = LinkOpenFile(out, dstfd, dst.c_str());
        if (err == 0) return FsResult::Success();
        if (err != EEXIST) return FsResult::Failure(err);
    }
    (void)flock(out, LOCK_EX);
    return WriteBesideThenRename(dstfd, dst, [&](int dfd, const char* tmp) { return LinkOpenFile(out, dfd, tmp); });
}

// src and dst are names relative to srcfd and dstfd. known, when given, is
// the source's kind as read just before; existing says whether dst is known
// to hold something.
FsResult CopyAt(int srcfd, const std::string& src, int dstfd, const std::string& dst,
                const FileStatus* known, Existing existing) {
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
        if (err == ELOOP && known) return CopyAt(srcfd, src, dstfd, dst, nullptr, existing);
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
    const mode_t createMode = needChmod ? 0600 : (wanted & 0777);
    // A new file is written into an unnamed file and linked in when whole:
    // one directory operation, where a named file and its rename take two
    // (measured under eight threads, bench/copy). A killed run leaves
    // nothing of it. A previous copy is replaced by a named file renamed over
    // it, a call cheaper than linking an unnamed one under a temporary name
    // and renaming that, except for a large file, which takes long enough
    // for a kill to cut short: it stays unnamed until whole.
    const bool replacing = existing == Existing::Yes;
    const bool large = static_cast<std::uint64_t>(st.st_size) >= kUnnamedCopyFrom;
    if ((!replacing || large) && ProcFdLinks()) {
        const int out = openat(dstfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (out >= 0) {
            const int err = FillCopy(in, out, st, needChmod);
            FsResult r = err ? FsResult::Failure(err) : PublishUnnamed(out, dstfd, dst, replacing);
            close(out);
            close(in);
            return r;
        }
        // No unnamed files on this file system: the named way.
    }
    // No fsync: the rename keeps a half-written copy from ever taking the
    // destination's name, which is what a backup run needs. The lock tells
    // a later run's clean-up that the file is being written.
    FsResult r = WriteBesideThenRename(dstfd, dst, [&](int dfd, const char* tmp) {
        int out = openat(dfd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (out < 0) return errno;
        (void)flock(out, LOCK_EX);
        int err = FillCopy(in, out, st, needChmod);
        if (close(out) != 0 && !err) err = errno;
        // EEXIST from here would mean "try another name": the file was made.
        return err == EEXIST ? EIO : err;
    });
    close(in);
    return r;
}

void FillStatus(const struct stat& st, FileStatus& out) {
    out.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.lastWriteNanos = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    out.isDirectory = S_ISDIR(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.isRegular = S_ISREG(st.st_mode);
    out.isSymlink = S_ISLNK(st.st_mode);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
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

bool IsExistingDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

namespace {

// Reads the listing of the open directory stream d (closed here), sorted,
// with the test faults of dir applied.
void ReadListing(DIR* d, const std::string& dir, std::vector<DirEntry>& entries, bool& brokeOff) {
    int dfd = dirfd(d);
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) brokeOff = true;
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
        entries.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

    const ListingFault& fault = listingFault();
    if (fault.active && (fault.dir.empty() || fault.dir == dir) &&
        entries.size() > static_cast<std::size_t>(fault.entries)) {
        entries.resize(static_cast<std::size_t>(fault.entries));
        brokeOff = true;
    }
    if (afterListingRead()) afterListingRead()(dir);
}

}  // namespace

FsResult DirListing::Open(const std::string& dir) {
    Close();
    DIR* d = opendir(dir.c_str());
    if (!d) return FsResult::Failure(errno);
    ReadListing(d, dir, entries_, brokeOff_);
    return FsResult::Success();
}

FsResult DirListing::Open(const DirHandle& dir) {
    Close();
    if (!dir.IsOpen()) return FsResult::Failure(EBADF);
    // "." of the handle is the directory itself: nothing is looked up by path.
    int fd = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FsResult::Failure(errno);
    DIR* d = fdopendir(fd);
    if (!d) {
        int err = errno;
        close(fd);
        return FsResult::Failure(err);
    }
    ReadListing(d, dir.path(), entries_, brokeOff_);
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

DirHandle::~DirHandle() { Close(); }

namespace {
int DirOpenFlags(DirHandle::Use use) {
    // A handle only written into needs no read permission on the directory.
    return (use == DirHandle::Use::Read ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
}
}  // namespace

FsResult DirHandle::Open(const std::string& path, Use use) {
    Close();
    path_ = path;
    fd_ = open(path.c_str(), DirOpenFlags(use));
    if (fd_ < 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

FsResult DirHandle::OpenChild(const DirHandle& parent, const std::string& name, Use use) {
    Close();
    path_ = parent.path() == "/" ? "/" + name : parent.path() + "/" + name;
    if (!parent.IsOpen()) return FsResult::Failure(EBADF);
    fd_ = openat(parent.fd(), name.c_str(), DirOpenFlags(use) | O_NOFOLLOW);
    if (fd_ >= 0) return FsResult::Success();
    int err = errno;
    // O_PATH with O_NOFOLLOW would open a link itself; say which it was.
    struct stat st;
    if (err == ENOTDIR && fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        err = ELOOP;
    return FsResult::Failure(err);
}

void DirHandle::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    timeUnit_ = 0;
}

FsResult DirHandle::Status(const std::string& name, FileStatus& out) const {
    if (fd_ < 0) return FsResult::Failure(EBADF);
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FsResult::Failure(errno);
    FillStatus(st, out);
    return FsResult::Success();
}

FsResult DirHandle::MakeDirectory(const std::string& name) const {
    if (fd_ < 0) return FsResult::Failure(EBADF);
    if (mkdirat(fd_, name.c_str(), 0777) != 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

FsResult DirHandle::CheckMakeDirectory() const {
    if (fd_ < 0) return FsResult::Failure(EBADF);
    if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

std::int64_t DirHandle::TimeUnitNanos() const {
    if (timeUnit_ == 0) {
        struct statfs sf {};
        timeUnit_ = 1;
        if (fd_ >= 0 && fstatfs(fd_, &sf) == 0) {
            switch (static_cast<unsigned long>(sf.f_type)) {
                case 0x4d44:  // FAT
                    timeUnit_ = 2000000000;
                    break;
                case 0x2011BAB0:  // exFAT
                    timeUnit_ = 10000000;
                    break;
                case 0x5346544e:  // NTFS
                case 0x7366746e:  // ntfs3
                case 0xFF534D42:  // CIFS
                case 0xFE534D42:  // SMB2
                    timeUnit_ = 100;
                    break;
                default:
                    break;
            }
        }
    }
    return timeUnit_;
}

FsResult CopyFileAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle& dstDir,
                    const std::string& dstName, const FileStatus* known, Existing existing) {
    if (!srcDir.IsOpen() || !dstDir.IsOpen()) return FsResult::Failure(EBADF);
    return CopyAt(srcDir.fd(), srcName, dstDir.fd(), dstName, known, existing);
}

FsResult CheckCopyAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle* dstDir,
                     const std::string& dstName, const FileStatus& known) {
    if (!srcDir.IsOpen() || (dstDir && !dstDir->IsOpen())) return FsResult::Failure(EBADF);
    // A link is copied from its target text, which needs no read permission.
    if (!known.isSymlink) {
        if (!known.isRegular) return FsResult::Failure(EINVAL);
        if (faccessat(srcDir.fd(), srcName.c_str(), R_OK, AT_EACCESS) != 0) return FsResult::Failure(errno);
    }
    if (dstDir) {
        if (FsResult r = dstDir->CheckMakeDirectory(); !r) return r;
        struct stat st;
        if (fstatat(dstDir->fd(), dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return FsResult::Failure(EISDIR);
    }
    return FsResult::Success();
}

FsResult CheckCreateDirectory(const std::string& path) {
    const std::string parent = ParentOf(path);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) return FsResult::Failure(errno);
    if (!S_ISDIR(st.st_mode)) return FsResult::Failure(ENOTDIR);
    if (faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return FsResult::Failure(errno);
    return FsResult::Success();
}

FsResult CopyFile(const std::string& src, const std::string& dst) {
    std::string srcDirPath, srcName, dstDirPath, dstName;
    SplitPath(src, srcDirPath, srcName);
    SplitPath(dst, dstDirPath, dstName);
    DirHandle srcDir, dstDir;
    FsResult r = srcDir.Open(srcDirPath);
    if (r) r = dstDir.Open(dstDirPath);
    if (!r) return r;
    return CopyFileAt(srcDir, srcName, dstDir, dstName);
}

void AllowManyOpenFiles() {
    struct rlimit rl {};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &rl);
    }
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

    std::string dirPath, name;
    SplitPath(target, dirPath, name);
    // Read access, so the directory itself can be synced after the rename.
    DirHandle dir;
    FsResult opened = dir.Open(dirPath, DirHandle::Use::Read);
    if (!opened) return opened;

    // A replaced file keeps its permission bits (and, for root, its owner); a
    // new one gets mode under the creation mask. Settings are written seldom
    // and must survive a crash right after: the data is synced before the
    // rename, the directory after it.
    return WriteBesideThenRename(
        dir.fd(), name,
        [&](int dfd, const char* tmp) {
            int out = openat(dfd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             exists ? 0600 : (mode & 07777));
            if (out < 0) return errno;
            int err = 0;
            if (!WriteAll(out, bytes.data(), bytes.size())) err = errno ? errno : EIO;
            if (!err && exists) {
                if (fchmod(out, st.st_mode & 07777) != 0)
                    err = errno;
                else if (st.st_uid != geteuid() || st.st_gid != getegid())
                    (void)!fchown(out, st.st_uid, st.st_gid);  // only root can; others keep theirs
            }
            if (!err && fsync(out) != 0) err = errno;
            if (close(out) != 0 && !err) err = errno;
            return err == EEXIST ? EIO : err;
        },
        true);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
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

FsResult AppendFile::Write(const char* data, std::size_t size, std::size_t* written) {
    if (written) *written = 0;
    if (fd_ < 0) return FsResult::Failure(EBADF);
    const long long fault = AppendFault().load();
    if (fault >= 0 && static_cast<std::size_t>(fault) < size && AppendFault().exchange(-1) == fault) {
        const ssize_t n = write(fd_, data, static_cast<std::size_t>(fault));
        if (written && n > 0) *written = static_cast<std::size_t>(n);
        return FsResult::Failure(ENOSPC);
    }
    if (!WriteAll(fd_, data, size, written)) return FsResult::Failure(errno);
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

void SetAppendFault(long long bytes) { AppendFault() = bytes; }

void SetDuringCopy(std::function<void(std::uint64_t size)> hook) { DuringCopy() = std::move(hook); }

void SetDuringLargeCopy(std::function<void()> hook) {
    if (!hook) return SetDuringCopy(nullptr);
    SetDuringCopy([hook](std::uint64_t size) {
        if (size >= kUnnamedCopyFrom) hook();
    });
}

void SetAfterListingRead(std::function<void(const std::string& dir)> hook) {
    afterListingRead() = std::move(hook);
}

}  // namespace testhooks

}  // namespace platform
