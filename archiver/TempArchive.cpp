/*
 * Holds the new archive in a temporary file until it can replace the old one in a single rename.
 * The order is create(), writing through fd(), then publish(); an object destroyed without
 * publishing leaves the old archive as it was. An exclusive flock taken in create() marks the file
 * as in use, and RemoveStale() relies on it to tell abandoned files from live ones.
 */
#include "archiver/TempArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "lha/ArchivePaths.h"

namespace unlha {

using lha::BaseName;
using lha::JoinPath;
using lha::ParentDir;

namespace {

constexpr size_t kHexDigits = 12;

std::string prefixFor(const std::string& archive) { return "." + BaseName(archive) + "."; }

// Must accept exactly the shape randomName builds: the prefix, 12 hex digits, then the 4
// characters of ".tmp".
bool isTempName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kHexDigits + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + kHexDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return name.compare(prefix.size() + kHexDigits, 4, ".tmp") == 0;
}

std::string randomName(const std::string& archive) {
    static thread_local std::mt19937_64 rng([] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid());
    }());
    char hex[kHexDigits + 1];
    // The mask keeps 48 bits, which is 12 hex digits.
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    return JoinPath(ParentDir(archive), prefixFor(archive) + hex + ".tmp");
}

}  // namespace

TempArchive::~TempArchive() {
    // After a successful publish named_ is empty and the archive stays. An unnamed file needs no
    // unlink: it vanishes when closed.
    if (!named_.empty()) unlink(named_.c_str());
    if (fd_ >= 0) close(fd_);
}

bool TempArchive::create(const std::string& archive) {
    archive_ = archive;
    // Mode 0666 less the umask, like any new file.
    fd_ = open(ParentDir(archive).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // publish() links the file in through /proc/self/fd, so without that directory the named file
    // below is used instead.
    if (fd_ >= 0 && access("/proc/self/fd", X_OK) == 0) {
        flock(fd_, LOCK_EX);  // held once it has a name, until it is the archive
        return true;
    }
    if (fd_ >= 0) close(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string p = randomName(archive);
        // O_EXCL makes a name already taken fail with EEXIST, the one error worth another try.
        fd_ = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            named_ = p;
            flock(fd_, LOCK_EX);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool TempArchive::publish() {
    if (named_.empty()) {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
        for (int attempt = 0; attempt < 100 && named_.empty(); ++attempt) {
            const std::string p = randomName(archive_);
            // linkat does not replace an existing file, so the file first gets a temporary name
            // and rename then puts it over the archive. AT_SYMLINK_FOLLOW is needed because the
            // /proc entry is a symbolic link.
            if (linkat(AT_FDCWD, proc, AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0) named_ = p;
            else if (errno != EEXIST) return false;
        }
        if (named_.empty()) return false;
    }
    if (rename(named_.c_str(), archive_.c_str()) != 0) return false;
    named_.clear();
    return true;
}

void TempArchive::RemoveStale(const std::string& archive) {
    const std::string dir = ParentDir(archive);
    const std::string prefix = prefixFor(archive);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* de = readdir(d)) {
        const std::string name = de->d_name;
        if (!isTempName(name, prefix)) continue;
        const std::string p = JoinPath(dir, name);
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from
        // blocking the open.
        int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        // The lock belongs to the open file but unlink goes by name, so device and inode are
        // compared in case the name has come to mean another file.
        struct stat held, named;
        // Not locked: the update that made it is gone. Still the same file: remove it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(p.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(p.c_str());
        close(fd);
    }
    closedir(d);
}

}  // namespace unlha
