#pragma once
// Buffered writes to the archive being written, remembering the first error.

#include <sys/uio.h>

#include <cstdint>
#include <vector>

#include "archiver/ByteSink.h"

namespace unlha {

class FileSink : public ByteSink {
public:
    explicit FileSink(int fd);
    bool write(const void* data, size_t size) override;
    // The pieces in order, in as few system calls as the kernel takes: a member's header and
    // data at once.
    bool writePieces(std::vector<iovec>& pieces);
    bool flush();
    // Drops everything from offset on (a member stored instead of packed is rewritten).
    bool truncateTo(uint64_t offset);
    bool writeAt(uint64_t offset, const std::vector<uint8_t>& bytes);
    uint64_t position() const { return pos_; }
    int error() const { return err_; }

private:
    static constexpr size_t kBuffer = 1 << 20;
    static constexpr size_t kDirect = 32 << 10;
    // Written bytes are handed to the disk every this many, so that the fsync at the end
    // waits for the last few only.
    static constexpr uint64_t kWriteback = 8 << 20;
    bool writeAll(const uint8_t* p, size_t n);
    bool writeAllV(iovec* v, size_t count);
    void startWriteback();

    int fd_;
    std::vector<uint8_t> buf_;
    uint64_t pos_ = 0;
    uint64_t fdPos_ = 0;     // the file's own offset: pos_ less what is buffered
    uint64_t handedOn_ = 0;  // writeback started up to here
    int err_ = 0;
};

}  // namespace unlha
