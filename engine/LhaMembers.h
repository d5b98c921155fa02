#pragma once
// Reads the member headers of an LHA archive (levels 0, 1 and 2), for the
// engine's own questions about an archive it is about to update or has just
// written: which members it holds, and whether each one's data matches its CRC.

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
};

// Reads every header of the archive at path. False with a reason in error
// when it cannot be opened or a header is cut off or malformed.
bool ReadLhaMembers(const std::string& path, std::vector<LhaMember>& out, std::string& error);

// Decodes one member's data and compares its CRC-16. False with a reason when
// it cannot be read, its method is unknown, or the CRC or size differs.
bool TestLhaMember(const std::string& archivePath, const LhaMember& member, std::string& error);
