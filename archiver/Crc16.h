#pragma once
// The checksum lives in the LHA core; the segment coder names it by this path and by its
// former spelling until its files follow the naming rule.
#include "lha/Crc16.h"

namespace unlha {

struct Crc16 {
    static uint16_t of(const void* data, size_t size) { return lha::Crc16::Of(data, size); }
};

}  // namespace unlha
