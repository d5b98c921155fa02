#pragma once
// The engine's questions about an archive it has just written: which members
// it holds, and whether each one's data matches its CRC. The LHA core answers
// them, by the reader an update uses and a decoder of its own.

#include <cstdint>
#include <string>
#include <vector>

struct LhaMember {
    std::string path;         // '/' between levels; a directory without a trailing '/'
    std::string method;       // "-lh5-", "-lhd-", ...
    bool isDirectory = false;
    bool isLink = false;  // a -lhd- member with the link type: no data
    std::int64_t mtime = 0;   // Unix seconds
    std::uint64_t packedSize = 0, originalSize = 0;
    std::uint16_t crc = 0;
    std::uint64_t dataOffset = 0;  // in the archive file
    std::string broken;            // why no reader can give the member back; empty when one can
};

// Reads every header of the archive at path (levels 0, 1 and 2). False with a
// reason in error when it cannot be opened or a header is cut off or damaged.
bool ReadLhaMembers(const std::string& path, std::vector<LhaMember>& out, std::string& error);

// Decodes one member's data and compares its CRC-16. False with a reason when
// it cannot be read, it is broken, its method is unknown, or the CRC or size
// differs.
bool TestLhaMember(const std::string& archivePath, const LhaMember& member, std::string& error);
