#pragma once
// CRC-16/ARC (reflected 0x8005, init 0): the checksum of LHA member data and headers.

#include <cstddef>
#include <cstdint>

namespace lha {

class Crc16 {
public:
    void Update(const void* data, size_t size);
    uint16_t Value() const { return crc_; }

    static uint16_t Of(const void* data, size_t size);
    // The CRC of A followed by B from the CRCs of both and B's length, so that pieces can be
    // summed on different threads.
    static uint16_t Combine(uint16_t crcA, uint16_t crcB, uint64_t lengthB);

    // Off: the 512-bit path is left out even where the processor has it, so that tests reach
    // the paths below it.
    static void AllowWideFoldForTests(bool allow);

private:
    uint16_t crc_ = 0;
};

}  // namespace lha
