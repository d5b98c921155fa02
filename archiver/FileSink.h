#pragma once
// Buffered writes to the archive being written, remembering the first error.

#include <sys/uio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "archiver/ByteSink.h"

namespace unlha {

class FileSink : public ByteSink {
public:
    explicit FileSink(int fd);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    bool write(const void* data, size_t size) override;
    // The pieces in order, in as few system calls as the kernel takes: a member's header and
    // data at once.
    bool writePieces(const std::vector<iovec>& pieces);
    bool flush();
    // Drops everything from offset on (a member stored instead of packed is rewritten).
    bool truncateTo(uint64_t offset);
    // Writes over bytes written before (a header given its sizes).
    bool writeAt(uint64_t offset, const std::vector<uint8_t>& bytes);
    uint64_t position() const { return pos_; }
    int error() const { return err_; }
    // Waits until the writeback thread is done: before the fsync, and before the file closes.
    void finishWriteback();

private:
    static constexpr size_t kBuffer = 1 << 20;
    static constexpr size_t kDirect = 32 << 10;
    static constexpr size_t kAlign = 64 << 10;
    // Written bytes are handed to the disk every this many, so that the fsync at the end
    // waits for the last few only.
    static constexpr uint64_t kWriteback = 8 << 20;
    bool writeAll(const uint8_t* p, size_t n);
    bool writeAllV(iovec* v, size_t count);
    bool put(const iovec* pieces, size_t count);
    bool writeOut(const iovec* pieces, size_t count);
    void startWriteback();

    int fd_;
    std::vector<uint8_t> buf_;
    uint64_t pos_ = 0;
    uint64_t fdPos_ = 0;     // the file's own offset: pos_ less what is buffered
    uint64_t handedOn_ = 0;  // writeback started up to here
    int err_ = 0;
    // Starting writeback costs the time the file system takes to place the blocks: a thread
    // of its own does it, so that writing goes on meanwhile.
    std::thread writeback_;
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t wanted_ = 0;  // hand the disk everything before this; guarded by mu_
    bool stop_ = false;
    bool noThread_ = false;  // none could be started: started on this thread
};

}  // namespace unlha
