/*
 * Opens and reads files through plain descriptors, repeating reads that a signal interrupts.
 * OpenRegular accepts only regular files below 4 GiB, PreadAll reads an exact range without moving
 * the file position, and ReadWhole reads from the current position to the end, however far the
 * expected size was off.
 */
#include "archiver/FileReading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace unlha {

std::string ErrnoText(int e) { return std::strerror(e); }

// An early end of file also gives false, but leaves errno as it was: a caller that sets errno to 0
// first can tell it from a read error.
bool PreadAll(int fd, void* buf, size_t n, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

int OpenRegular(const std::string& path, struct stat* st, std::string* error, bool* gone) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *gone = errno == ENOENT;
        *error = ErrnoText(errno);
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *error = "not a regular file";
        close(fd);
        return -1;
    }
    if (static_cast<uint64_t>(st->st_size) >= k4GiB) {
        *error = "4 GiB or more";
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadWhole(int fd, std::vector<uint8_t>& data, uint64_t sizeHint, std::string* error) {
    // The spare byte lets a file of the expected size end without growing the buffer: hint 100
    // gives 101 bytes, and the second read returns 0.
    data.resize(static_cast<size_t>(sizeHint) + 1);
    size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            if (data.size() >= k4GiB) {
                *error = "4 GiB or more";
                return false;
            }
            data.resize(std::min<uint64_t>(data.size() * 2, k4GiB));
        }
        ssize_t n = read(fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = ErrnoText(errno);
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have >= k4GiB) {
        *error = "4 GiB or more";
        return false;
    }
    data.resize(have);
    return true;
}

}  // namespace unlha
