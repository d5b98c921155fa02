/*
 * Writes a stream of bytes to a descriptor through a buffer, and can still change or cut back
 * bytes it has taken. pos_ counts the bytes taken and fdPos_ those on the file; while no error has
 * occurred, buf_ holds exactly the bytes between the two. handedOn_ marks how far write-back to
 * the disk has been asked for, which a helper thread does where one can be started. The first
 * error stays in err_ and makes later writes, cuts and flushes fail at once. The caller flushes
 * before its fsync, since buffered bytes are not on the file yet.
 */
#include "archiver/FileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include <cerrno>

namespace unlha {

FileSink::FileSink(int fd) : fd_(fd) { buf_.reserve(kBuffer); }

// Joins the helper, as destroying a joinable std::thread ends the process. Bytes still buffered
// are not written here.
FileSink::~FileSink() { finishWriteback(); }

void FileSink::finishWriteback() {
    // Nothing was started, or it is joined already: the call may be repeated.
    if (!writeback_.joinable()) return;
    {
        // Set under the lock, so the helper cannot miss the change between testing its condition
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_one();
    writeback_.join();
}

bool FileSink::write(const void* data, size_t size) {
    const iovec v{const_cast<void*>(data), size};
    return put(&v, 1);
}

bool FileSink::writePieces(const std::vector<iovec>& pieces) { return put(pieces.data(), pieces.size()); }

// Small writes gather in the buffer; larger ones go out with it, up to a block boundary.
bool FileSink::put(const iovec* pieces, size_t count) {
    if (err_) return false;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += pieces[i].iov_len;
    if (total >= kDirect || buf_.size() + total > kBuffer) return writeOut(pieces, count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = static_cast<const uint8_t*>(pieces[i].iov_base);
        buf_.insert(buf_.end(), p, p + pieces[i].iov_len);
    }
    pos_ += total;
    return true;
}

// What is buffered and then the pieces, written up to the last multiple of kAlign: the
// page cache takes whole aligned blocks for less (no part pages, larger folios). The bytes
// past it, fewer than kAlign, stay buffered for the next write.
bool FileSink::writeOut(const iovec* pieces, size_t count) {
    size_t total = buf_.size();
    for (size_t i = 0; i < count; ++i) total += pieces[i].iov_len;
    const uint64_t cut = (fdPos_ + total) / kAlign * kAlign;
    // Were kAlign 4096, with nothing on the file, 1000 bytes buffered and a piece of 9000, cut is
    // 8192: the 1000 and 7192 of the piece go out, 1808 stay. After a flush or a cut fdPos_ may be
    // unaligned and cut may lie below it; then nothing goes out.
    size_t left = cut > fdPos_ ? static_cast<size_t>(cut - fdPos_) : 0;
    std::vector<iovec> out;
    out.reserve(count + 1);
    // Kept apart from out, whose entries writeAllV changes as it goes.
    std::vector<size_t> taken(count + 1);
    auto take = [&](void* base, size_t len) {
        const size_t t = std::min(left, len);
        if (t > 0) out.push_back({base, t});
        left -= t;
        return t;
    };
    taken[0] = take(buf_.data(), buf_.size());
    for (size_t i = 0; i < count; ++i) taken[i + 1] = take(pieces[i].iov_base, pieces[i].iov_len);
    if (!out.empty() && !writeAllV(out.data(), out.size())) return false;
    // Only now, since out pointed into the buffer until the write was done.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(taken[0]));
    for (size_t i = 0; i < count; ++i) {
        const auto* p = static_cast<const uint8_t*>(pieces[i].iov_base);
        buf_.insert(buf_.end(), p + taken[i + 1], p + pieces[i].iov_len);
        pos_ += pieces[i].iov_len;
    }
    return true;
}

bool FileSink::writeAllV(iovec* v, size_t count) {
    while (count > 0) {
        // writev refuses more than IOV_MAX pieces in one call.
        const int n = static_cast<int>(std::min<size_t>(count, IOV_MAX));
        ssize_t w = ::writev(fd_, v, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A result of 0 sets no errno, so it is given one; going on could loop forever.
            err_ = w < 0 ? errno : EIO;
            return false;
        }
        fdPos_ += static_cast<uint64_t>(w);
        // A short write may end inside a piece: 150 bytes written of pieces of 100 and 80 drop the
        // first and leave the last 30 of the second.
        for (size_t left = static_cast<size_t>(w); left > 0;) {
            const size_t take = std::min(left, v->iov_len);
            v->iov_base = static_cast<uint8_t*>(v->iov_base) + take;
            v->iov_len -= take;
            left -= take;
            if (v->iov_len == 0) ++v, --count;
        }
        while (count > 0 && v->iov_len == 0) ++v, --count;
    }
    if (fdPos_ - handedOn_ >= kWriteback) startWriteback();
    return true;
}

// Writes the unaligned tail as well, so fdPos_ catches up with pos_.
bool FileSink::flush() {
    if (err_) return false;
    const bool ok = writeAll(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
}

bool FileSink::truncateTo(uint64_t offset) {
    if (err_) return false;
    if (offset > pos_) {
        err_ = EINVAL;
        return false;
    }
    // The cut falls in the buffer and the file stays as it is: with fdPos_ 8192, offset 8200 keeps
    // 8 buffered bytes.
    if (offset >= fdPos_) {
        buf_.resize(static_cast<size_t>(offset - fdPos_));
        pos_ = offset;
        return true;
    }
    buf_.clear();
    // ftruncate does not move the file position; without the lseek the next write would leave a
    // hole after the cut.
    if (ftruncate(fd_, static_cast<off_t>(offset)) != 0 || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        err_ = errno;
        return false;
    }
    pos_ = fdPos_ = offset;
    // Keeps handedOn_ from passing fdPos_, whose unsigned difference would otherwise wrap to a
    // huge number.
    handedOn_ = std::min(handedOn_, offset);
    return true;
}

// Bytes written before: what is on the file is written there, what is still buffered is
// changed in the buffer.
bool FileSink::writeAt(uint64_t offset, const std::vector<uint8_t>& bytes) {
    if (err_) return false;
    // Never extends the stream. The size is compared with what remains after offset, because
    // offset plus size could wrap.
    if (offset > pos_ || bytes.size() > pos_ - offset) {
        err_ = EINVAL;
        return false;
    }
    // With fdPos_ 100, ten bytes at offset 96 split into 4 for the file and 6 for the start of the
    // buffer. pwrite leaves the file position where the next sequential write needs it.
    const size_t onFile = offset < fdPos_ ? static_cast<size_t>(std::min<uint64_t>(bytes.size(), fdPos_ - offset)) : 0;
    size_t done = 0;
    while (done < onFile) {
        ssize_t n = pwrite(fd_, bytes.data() + done, onFile - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err_ = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (onFile < bytes.size())
        std::memcpy(buf_.data() + (offset + onFile - fdPos_), bytes.data() + onFile, bytes.size() - onFile);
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
        fdPos_ += static_cast<uint64_t>(w);
    }
    if (fdPos_ - handedOn_ >= kWriteback) startWriteback();
    return true;
}

// Only starts the writing; a failure here shows again in the fsync that the caller does.
void FileSink::startWriteback() {
    const uint64_t upTo = fdPos_;
    // The helper starts on first need. After a failed start or finishWriteback(), the range is
    // handed on from the calling thread below.
    if (!writeback_.joinable() && !noThread_ && !stop_) {
        try {
            writeback_ = std::thread([this, from = handedOn_]() mutable {
                std::unique_lock<std::mutex> lock(mu_);
                for (;;) {
                    cv_.wait(lock, [&] { return stop_ || wanted_ > from; });
                    // A stop alone does not end the helper while a wanted range is still open; it
                    // hands that on first.
                    if (wanted_ <= from) return;
                    const uint64_t to = wanted_;
                    // The call may block, and the writer needs the lock to post a new end. Ends
                    // posted meanwhile merge into one range, as only the latest is kept.
                    lock.unlock();
                    sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
                    from = to;
                    lock.lock();
                }
            });
        } catch (const std::system_error&) {
            noThread_ = true;
        }
    }
    if (writeback_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            wanted_ = upTo;
        }
        cv_.notify_one();
    } else {
        sync_file_range(fd_, static_cast<off_t>(handedOn_), static_cast<off_t>(upTo - handedOn_),
                        SYNC_FILE_RANGE_WRITE);
    }
    handedOn_ = upTo;
}

}  // namespace unlha
