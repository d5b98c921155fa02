#include "platform/FileCompare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Up to n bytes, short only at the end of the file; -1 on an error.
ssize_t ReadFull(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

FsResult ReadLink(const std::string& path, std::string& target) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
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
    struct stat sa {}, sb {};
    if (lstat(a.c_str(), &sa) != 0) return FsResult::Failure(errno);
    if (lstat(b.c_str(), &sb) != 0) return FsResult::Failure(errno);
    if (S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode)) {
        std::string ta, tb;
        if (FsResult r = ReadLink(a, ta); !r) return r;
        if (FsResult r = ReadLink(b, tb); !r) return r;
        same = ta == tb;
        return FsResult::Success();
    }
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return FsResult::Success();

    Fd fa, fb;
    fa.fd = open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fa.fd < 0) return FsResult::Failure(errno);
    fb.fd = open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
        if (na != nb || std::memcmp(ba.get(), bb.get(), static_cast<std::size_t>(na)) != 0) return FsResult::Success();
        if (na == 0) break;
    }
    same = true;
    return FsResult::Success();
}

}  // namespace platform
