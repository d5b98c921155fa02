#pragma once
// Buffered writes to the archive being written, remembering the first error.

#include <cstdint>
#include <vector>

#include "archiver/ByteSink.h"

namespace unlha {

class FileSink : public ByteSink {
public:
    explicit FileSink(int fd);
    bool write(const void* data, size_t size) override;
    bool flush();
    // Drops everything from offset on (a member stored instead of packed is rewritten).
    bool truncateTo(uint64_t offset);
    bool writeAt(uint64_t offset, const std::vector<uint8_t>& bytes);
    uint64_t position() const { return pos_; }
    int error() const { return err_; }

private:
    static constexpr size_t kBuffer = 1 << 20;
    static constexpr size_t kDirect = 32 << 10;
    bool writeAll(const uint8_t* p, size_t n);

    int fd_;
    std::vector<uint8_t> buf_;
    uint64_t pos_ = 0;
    int err_ = 0;
};

}  // namespace unlha
