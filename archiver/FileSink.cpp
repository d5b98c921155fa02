#include "archiver/FileSink.h"

#include <unistd.h>

#include <cerrno>

namespace unlha {

FileSink::FileSink(int fd) : fd_(fd) { buf_.reserve(kBuffer); }

bool FileSink::write(const void* data, size_t size) {
    if (err_) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    pos_ += size;
    // Large pieces (a segment of a member) go straight to the file: one copy less.
    if (size >= kDirect || buf_.size() + size > kBuffer) {
        if (!flush()) return false;
        if (size >= kDirect) return writeAll(p, size);
    }
    buf_.insert(buf_.end(), p, p + size);
    return true;
}

bool FileSink::flush() {
    if (err_) return false;
    const bool ok = writeAll(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
}

bool FileSink::truncateTo(uint64_t offset) {
    if (!flush()) return false;
    if (ftruncate(fd_, static_cast<off_t>(offset)) != 0 || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        err_ = errno;
        return false;
    }
    pos_ = offset;
    return true;
}

bool FileSink::writeAt(uint64_t offset, const std::vector<uint8_t>& bytes) {
    if (!flush()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err_ = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FileSink::writeAll(const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err_ = w < 0 ? errno : EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace unlha
