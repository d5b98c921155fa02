#pragma once
// CRC-16/ARC (reflected 0x8005, init 0): the checksum of LHA member data and headers.

#include <cstddef>
#include <cstdint>

namespace unlha {

class Crc16 {
public:
    void update(const void* data, size_t size);
    uint16_t value() const { return crc_; }

    static uint16_t of(const void* data, size_t size);

private:
    uint16_t crc_ = 0;
};

}  // namespace unlha
