#pragma once
// Level-2 member headers as this library writes them (OldArchive reads them back).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unlha {

struct MemberHeader {
    std::string method = "-lh5-";  // five characters
    uint32_t compressedSize = 0;
    uint32_t originalSize = 0;
    uint32_t mtime = 0;             // Unix time
    uint16_t crc = 0;               // of the uncompressed data
    // Path inside the archive with '/' between components, no leading or trailing '/'.
    // A directory member's path is the directory itself.
    std::string path;
    bool isDirectory = false;
    uint16_t mode = 0;  // st_mode with the file-type bits
    bool hasOwner = false;
    uint16_t uid = 0, gid = 0;
};

// The header bytes, header CRC included; never a size whose low byte is 0. Empty when the header would exceed
// the 65535 bytes the size field can hold.
std::vector<uint8_t> BuildHeader(const MemberHeader& h);

}  // namespace unlha
