#pragma once
// Level-2 member headers: writing ours, reading them back for the update verb.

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

// The header bytes, header CRC and padding included. Empty when the header would exceed
// the 65535 bytes the size field can hold.
std::vector<uint8_t> BuildHeader(const MemberHeader& h);

// Reads a level-2 header from bytes[0, size). On success fills h and *headerSize and returns
// true; returns false with a reason when the bytes are not a header this library can read.
bool ParseHeader(const uint8_t* bytes, size_t size, MemberHeader& h, size_t* headerSize,
                 std::string* error);

}  // namespace unlha
