/*
 * Compares what two paths hold without following a link at the last name. Locate turns each path
 * into a directory handle and a name, and SameContent works through those from then on. Links are
 * compared by the text ReadLink returns, regular files by size and then chunk by chunk through
 * ReadFull. A difference is a success with same left false; same turns true only once the
 * comparison has reached the end.
 */
#include "platform/FileCompare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Must not be copied, or the descriptor would be closed twice. AT_FDCWD is negative, so it is left
// alone like -1.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Up to n bytes, short only at the end of the file; -1 on an error.
ssize_t ReadFull(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    // read may return less than asked for; filling the buffer keeps the chunks of both files in
    // step.
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// A path as its directory and its last name. A copy made through directory
// handles can lie deeper than a whole path reaches (PATH_MAX), so such a
// directory is opened one level at a time.
struct At {
    Fd dir;
    std::string name;
    int fd() const { return dir.fd; }
};

// "a/b/c" gives "a/b" and "c", "/c" gives "/" and "c", and "c" gives the current directory.
FsResult Locate(const std::string& path, At& at) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        at.dir.fd = AT_FDCWD;
        at.name = path;
        return FsResult::Success();
    }
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    at.name = path.substr(slash + 1);
    // O_PATH needs no read permission on the directory and is enough for the *at calls made here.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (parent.size() < PATH_MAX) {
        at.dir.fd = open(parent.c_str(), flags);
        return at.dir.fd < 0 ? FsResult::Failure(errno) : FsResult::Success();
    }
    at.dir.fd = parent[0] == '/' ? open("/", flags) : open(".", flags);
    if (at.dir.fd < 0) return FsResult::Failure(errno);
    for (std::size_t from = 0; from < parent.size();) {
        std::size_t to = parent.find('/', from);
        if (to == std::string::npos) to = parent.size();
        // Empty parts, from a leading or doubled slash, are skipped.
        if (to > from) {
            const int next = openat(at.dir.fd, parent.substr(from, to - from).c_str(), flags);
            if (next < 0) return FsResult::Failure(errno);
            // The upper level closes only after the next is open, since that open goes through it.
            close(at.dir.fd);
            at.dir.fd = next;
        }
        from = to + 1;
    }
    return FsResult::Success();
}

// readlinkat cuts a long target without an error, so a full buffer may hold only part of it: a
// target of 256 bytes fills the first buffer and is read again with 512.
FsResult ReadLink(const At& at, std::string& target) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlinkat(at.fd(), at.name.c_str(), buf.data(), buf.size());
        if (n < 0) return FsResult::Failure(errno);
        if (static_cast<std::size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return FsResult::Success();
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

FsResult SameContent(const std::string& a, const std::string& b, bool& same) {
    same = false;
    At atA, atB;
    if (FsResult r = Locate(a, atA); !r) return r;
    if (FsResult r = Locate(b, atB); !r) return r;
    struct stat sa {}, sb {};
    if (fstatat(atA.fd(), atA.name.c_str(), &sa, AT_SYMLINK_NOFOLLOW) != 0) return FsResult::Failure(errno);
    if (fstatat(atB.fd(), atB.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return FsResult::Failure(errno);
    if (S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode)) {
        std::string ta, tb;
        if (FsResult r = ReadLink(atA, ta); !r) return r;
        if (FsResult r = ReadLink(atB, tb); !r) return r;
        same = ta == tb;
        return FsResult::Success();
    }
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return FsResult::Success();

    Fd fa, fb;
    // The path may have changed since fstatat: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
    // FIFO from blocking the open.
    fa.fd = openat(atA.fd(), atA.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fa.fd < 0) return FsResult::Failure(errno);
    fb.fd = openat(atB.fd(), atB.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fb.fd < 0) return FsResult::Failure(errno);
    posix_fadvise(fa.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    posix_fadvise(fb.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::size_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> ba(new char[kChunk]), bb(new char[kChunk]);
    for (;;) {
        const ssize_t na = ReadFull(fa.fd, ba.get(), kChunk);
        if (na < 0) return FsResult::Failure(errno);
        const ssize_t nb = ReadFull(fb.fd, bb.get(), kChunk);
        if (nb < 0) return FsResult::Failure(errno);
        // Differing counts mean that a file changed length after the size check.
        if (na != nb || std::memcmp(ba.get(), bb.get(), static_cast<std::size_t>(na)) != 0) return FsResult::Success();
        // Both files ended together; two empty files get here in the first round.
        if (na == 0) break;
    }
    same = true;
    return FsResult::Success();
}

}  // namespace platform
