/*
 * Reads at explicit offsets and opens the source tree one path component at a time with openat.
 * SourceDirs keeps two vectors in step, the names of the last path and a handle for each. A new
 * path reuses the levels it shares with the last one and opens only what it needs below them.
 * OpenRegularAt takes a directory handle, and the file handle it returns can go to PreadAll.
 */
#include "lha/FileReading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lha {

std::string ErrnoText(int e) { return std::strerror(e); }

bool PreadAll(int fd, void* buf, size_t n, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file: n bytes are not there, so it counts as a failure.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

int OpenRegularAt(int dirFd, const std::string& name, struct stat* st, std::string* error, bool* gone) {
    *gone = false;
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved first, because making the text may change errno.
        const int e = errno;
        *gone = e == ENOENT;
        *error = ErrnoText(e);
        errno = e;
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *error = "not a regular file";
        close(fd);
        // Tells this case from a failed open, which leaves a nonzero errno.
        errno = 0;
        return -1;
    }
    return fd;
}

SourceDirs::~SourceDirs() { Trim(0); }

void SourceDirs::Trim(size_t keep) {
    while (fds_.size() > keep) {
        if (fds_.back() >= 0) close(fds_.back());
        fds_.pop_back();
        names_.pop_back();
    }
}

// Lets go of the middle levels above level until at most kKept are open: the deepest is
// where the walk goes on, the top where it comes back to.
void SourceDirs::LetGo(size_t level) {
    size_t open = 0;
    for (int f : fds_) open += f >= 0;
    // With levels counted from 0, opening level 12 makes 13 handles, so level 3 is closed; opening
    // level 13 then closes level 4.
    for (size_t i = kTopKept; open > kKept && i < level; ++i) {
        if (fds_[i] < 0) continue;
        close(fds_[i]);
        fds_[i] = -1;
        --open;
    }
}

int SourceDirs::Open(const std::string& rel) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < rel.size();) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        parts.push_back(rel.substr(i, j - i));
        i = j + 1;
    }
    size_t common = 0;
    while (common < parts.size() && common < names_.size() && parts[common] == names_[common]) ++common;
    // After a/b/c, a request for a/d keeps a, closes b and c, and opens d from a's handle.
    Trim(common);
    for (size_t i = common; i < parts.size(); ++i) {
        names_.push_back(parts[i]);
        fds_.push_back(-1);
    }
    if (parts.empty()) return root_;
    // Down from the deepest level still open.
    size_t from = parts.size();
    while (from > 0 && fds_[from - 1] < 0) --from;
    // Levels let go above an open one stay closed, since only the direct parent is needed.
    for (size_t i = from; i < parts.size(); ++i) {
        const int parent = i == 0 ? root_ : fds_[i - 1];
        int fd = openat(parent, names_[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Out of handles: the ones kept for later go first.
            for (size_t k = 0; k + 1 < i; ++k)
                if (fds_[k] >= 0) close(fds_[k]), fds_[k] = -1;
            // The loop above spared level i - 1, the parent this retry goes through.
            fd = openat(parent, names_[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            // The close calls in Trim may change errno.
            const int e = errno;
            Trim(i);  // asked for again next time
            errno = e;
            return -1;
        }
        fds_[i] = fd;
        LetGo(i);
    }
    return fds_[parts.size() - 1];
}

}  // namespace lha
