#pragma once
// Reading source files and the old archive: whole reads that survive EINTR and short reads,
// and the source tree opened by directory handles, so that no path length limit applies.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lha {

constexpr uint64_t k4GiB = 0x100000000ull;

std::string ErrnoText(int e);

// Reads exactly n bytes at offset; false on an error or an early end.
bool PreadAll(int fd, void* buf, size_t n, uint64_t offset);

// Opens a regular file in the directory dirFd without following a link or blocking on a
// FIFO put in its place. A file deleted since the walk is gone, not a failure: *gone says so.
// errno is left as the failed open set it.
int OpenRegularAt(int dirFd, const std::string& name, struct stat* st, std::string* error, bool* gone);

// Directories of the source tree by their path below its root ('/' between components, ""
// for the root), each opened relative to the level above and never through a link. The
// handles of the levels last asked for are kept, at most kKept of them, so that a tree of any
// depth costs a bounded number of open files and the next file of the same directory, or of
// one a level down, costs no lookup.
class SourceDirs {
public:
    explicit SourceDirs(int rootFd) : root_(rootFd) {}
    ~SourceDirs();
    SourceDirs(const SourceDirs&) = delete;
    SourceDirs& operator=(const SourceDirs&) = delete;

    // A handle of the directory, valid until the next call; -1 with errno set.
    int Open(const std::string& rel);

    static constexpr size_t kKept = 12;
    static constexpr size_t kTopKept = 3;  // the top levels stay open: walks come back to them

private:
    void LetGo(size_t level);
    void Trim(size_t keep);

    int root_;
    std::vector<std::string> names_;  // the components of the last path asked for
    std::vector<int> fds_;            // a handle per level, -1 where it was let go
};

}  // namespace lha
