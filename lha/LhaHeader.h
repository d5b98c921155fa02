#pragma once
// Level-2 member headers as this library writes them (OldArchive reads them back).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lha {

struct MemberHeader {
    std::string method = "-lh5-";  // five characters
    // Sizes of 4 GiB and more go into the 64-bit size header as well.
    uint64_t compressedSize = 0;
    uint64_t originalSize = 0;
    uint32_t mtime = 0;             // Unix time
    uint16_t crc = 0;               // of the uncompressed data
    // Path inside the archive with '/' between components, no leading or trailing '/'.
    // A directory member's path is the directory itself.
    std::string path;
    bool isDirectory = false;
    // A symbolic link: a -lhd- member whose mode has the link type, named "path|target".
    bool isLink = false;
    std::string linkTarget;
    uint16_t mode = 0;  // st_mode with the file-type bits
    bool hasOwner = false;
    uint16_t uid = 0, gid = 0;
};

// The header bytes, header CRC included; never a size whose low byte is 0. Empty when the header would exceed
// the 65535 bytes the size field can hold.
std::vector<uint8_t> BuildHeader(const MemberHeader& h);

// A file's time as the header holds it: seconds since 1970 in 32 bits. A time before 1970
// becomes 0 and one after 2106-02-07 06:28:15 UTC that time, with *outOfRange set.
uint32_t HeaderTime(time_t t, bool* outOfRange = nullptr);

}  // namespace lha
