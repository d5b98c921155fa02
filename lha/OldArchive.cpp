#include "lha/OldArchive.h"

#include <sys/stat.h>

#include <ctime>

#include "lha/Cp932.h"
#include "lha/Crc16.h"
#include "lha/FileReading.h"
#include "lha/Report.h"

namespace lha {

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

bool MethodLooksRight(const uint8_t* m) {
    return m[0] == '-' && m[1] == 'l' && m[4] == '-' && m[2] >= 0x20 && m[2] < 0x7F && m[3] >= 0x20 && m[3] < 0x7F;
}

// MS-DOS date and time, local time as the older levels store it.
uint32_t FromDosTime(uint32_t t) {
    struct tm tm {};
    tm.tm_year = static_cast<int>((t >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((t >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((t >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((t >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(t & 0x1F) * 2;
    tm.tm_isdst = -1;
    const time_t u = mktime(&tm);
    return u < 0 ? 0 : static_cast<uint32_t>(u);
}

std::string OffsetText(uint64_t off) { return std::to_string(off); }

// What the older levels and the extended headers say, gathered before the path is built.
struct Fields {
    std::string name, dir;
    bool haveMode = false;
    uint16_t mode = 0;
    bool haveSizes = false;  // the 64-bit sizes of a member of 4 GiB or more
    uint64_t compressed = 0, original = 0;
};

// Takes what one extended header says.
void ReadExtended(uint8_t type, const uint8_t* body, size_t bodyLen, MemberHeader& h, Fields& f) {
    switch (type) {
    case 0x01:
        f.name.assign(reinterpret_cast<const char*>(body), bodyLen);
        break;
    case 0x02:
        f.dir.assign(reinterpret_cast<const char*>(body), bodyLen);
        break;
    case 0x50:
        if (bodyLen >= 2) f.haveMode = true, f.mode = static_cast<uint16_t>(Le16(body));
        break;
    case 0x51:
        if (bodyLen >= 4) {
            h.hasOwner = true;
            h.gid = static_cast<uint16_t>(Le16(body));
            h.uid = static_cast<uint16_t>(Le16(body + 2));
        }
        break;
    case 0x42:
        if (bodyLen >= 16) {
            f.haveSizes = true;
            f.compressed = Le32(body) | (static_cast<uint64_t>(Le32(body + 4)) << 32);
            f.original = Le32(body + 8) | (static_cast<uint64_t>(Le32(body + 12)) << 32);
        }
        break;
    case 0x54:
        if (bodyLen >= 4) h.mtime = Le32(body);
        break;
    default:
        break;
    }
}

// Walks an extended-header chain held in bytes[pos, end), starting with the given size;
// *crcAt is where the header CRC's body lies, 0 when there is none.
bool ReadChain(const uint8_t* bytes, size_t pos, size_t end, size_t next, MemberHeader& h, Fields& f, size_t* crcAt) {
    while (next != 0) {
        if (next < 3 || pos + next > end) return false;
        const uint8_t type = bytes[pos];
        if (type == 0x00 && next >= 5) *crcAt = pos + 1;
        ReadExtended(type, bytes + pos + 1, next - 3, h, f);
        const size_t after = Le16(bytes + pos + next - 2);
        pos += next;
        next = after;
    }
    return true;
}

// The name field of levels 0 and 1 holds the whole path, written by MS-DOS-era tools with
// '\' between components (and read so by the readers). A name that is not UTF-8 is taken as
// code page 932, the encoding of those tools here, so that the 0x5C second byte of 表 or ソ
// stays part of its character.
std::string LegacySeparators(const std::string& name) {
    const bool cp932 = !Report::IsUtf8(name);
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (cp932 && IsCp932Pair(name, i)) {
            out += name.substr(i, 2);
            ++i;
            continue;
        }
        const char c = name[i];
        out += c == '\\' || static_cast<uint8_t>(c) == 0xFF ? '/' : c;
    }
    return out;
}

// The path from the name (the whole path in the older levels; no separator in 0x01) and the
// directory (0xFF between components in 0x02, and nothing else: a '\' there is a byte of a
// name, as every reader has it). A link's "path|target" is split at its first '|'.
// False with *why set when the member cannot be taken.
bool BuildPath(const Fields& f, bool legacyName, bool link, MemberHeader& h, std::string* why) {
    std::string path;
    for (char c : f.dir) path.push_back(static_cast<uint8_t>(c) == 0xFF ? '/' : c);
    std::string name = legacyName ? LegacySeparators(f.name) : f.name;
    if (link) {
        // Every '/' counts: a target may end in one.
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
    } else {
        while (!path.empty() && path.back() == '/') path.pop_back();
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (!name.empty()) path = path.empty() ? name : path + "/" + name;
    }
    if (path.find('\0') != std::string::npos) return *why = "its name holds a NUL byte", false;
    if (link) {
        const size_t bar = path.find('|');
        if (bar == std::string::npos || bar + 1 == path.size()) return *why = "a link without a target", false;
        h.linkTarget = path.substr(bar + 1);
        path.resize(bar);
    }
    // No absolute paths, no empty or dot components.
    std::string clean;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") return *why = "its path leads out of the archive", false;
        if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + part;
        i = j + 1;
    }
    if (clean.empty()) return *why = "it has no name", false;
    h.path = clean;
    return true;
}

// Members no reader can give back as they are: a method no reader knows, or sizes that
// cannot both be right for the method.
std::string WhyBroken(const MemberHeader& h, uint64_t dataLength) {
    static const char* const known[] = {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-",
                                        "-lhd-", "-lz4-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || h.method == k;
    if (!isKnown) return "unknown method " + h.method;
    if (h.isDirectory || h.isLink) return "";
    const bool stored = h.method == "-lh0-" || h.method == "-lz4-" || h.method == "-pm0-";
    if (stored && dataLength != h.originalSize)
        return "stored with " + std::to_string(dataLength) + " bytes for a file of " + std::to_string(h.originalSize);
    if (!stored && h.originalSize > 0 && dataLength == 0) return "no data for a file of " + std::to_string(h.originalSize);
    return "";
}

void DefaultMode(const Fields& f, uint8_t attribute, MemberHeader& h) {
    if (f.haveMode && (f.mode & S_IFMT) == (h.isLink ? S_IFLNK : h.isDirectory ? S_IFDIR : S_IFREG)) {
        h.mode = f.mode;
        return;
    }
    // Without Unix permissions: what a new file or directory gets; MS-DOS read-only kept.
    const bool readOnly = (attribute & 0x01) != 0;
    h.mode = static_cast<uint16_t>(h.isDirectory ? (S_IFDIR | 0755) : (S_IFREG | (readOnly ? 0444 : 0644)));
}

}  // namespace

bool OldArchive::Read(int fd, uint64_t fileSize, std::string* error) {
    members.clear();
    uint64_t off = 0;
    auto damaged = [&](uint64_t at) {
        *error = "damaged header at offset " + OffsetText(at);
        return false;
    };
    if (fileSize == 0) return *error = "not an LHA archive", false;
    std::vector<uint8_t> buf;
    while (off < fileSize) {
        uint8_t first[22];
        const size_t have = static_cast<size_t>(std::min<uint64_t>(sizeof first, fileSize - off));
        if (!PreadAll(fd, first, have, off)) return *error = "cannot read the archive", false;
        if (first[0] == 0) return true;  // end mark
        if (have < 22 || !MethodLooksRight(first + 2)) {
            if (off == 0) return *error = "not an LHA archive", false;
            return damaged(off);
        }
        const int level = first[20];
        OldMember m;
        MemberHeader& h = m.h;
        Fields f;
        h.method.assign(reinterpret_cast<const char*>(first + 2), 5);
        h.isDirectory = h.method == "-lhd-";
        uint64_t dataLength = Le32(first + 7);
        h.originalSize = Le32(first + 11);
        const uint8_t attribute = first[19];
        if (level == 0 || level == 1) {
            // Header size H excludes its own two bytes; byte 1 is the sum of bytes 2 .. H+1.
            const size_t base = static_cast<size_t>(first[0]) + 2;
            if (base < 24 || off + base > fileSize) return damaged(off);
            buf.resize(base);
            if (!PreadAll(fd, buf.data(), base, off)) return *error = "cannot read the archive", false;
            uint8_t sum = 0;
            for (size_t i = 2; i < base; ++i) sum = static_cast<uint8_t>(sum + buf[i]);
            if (sum != buf[1]) return damaged(off);
            const size_t nameLen = buf[21];
            if (22 + nameLen + 2 > base) return damaged(off);
            f.name.assign(reinterpret_cast<const char*>(buf.data() + 22), nameLen);
            h.crc = static_cast<uint16_t>(Le16(buf.data() + 22 + nameLen));
            h.mtime = FromDosTime(Le32(buf.data() + 15));
            uint64_t headerEnd = off + base;
            if (level == 0) {
                // Some tools add a Unix area after the CRC: OS 'U', version, time, mode, uid, gid.
                const size_t extra = base - (24 + nameLen);
                const uint8_t* u = buf.data() + 24 + nameLen;
                if (extra >= 12 && u[0] == 'U') {
                    h.mtime = Le32(u + 2);
                    f.haveMode = true;
                    f.mode = static_cast<uint16_t>(Le16(u + 6));
                    h.hasOwner = true;
                    h.uid = static_cast<uint16_t>(Le16(u + 8));
                    h.gid = static_cast<uint16_t>(Le16(u + 10));
                }
            } else {
                if (base < 24 + nameLen + 3) return damaged(off);
                // The extended headers follow the base header and count as member data.
                size_t next = Le16(buf.data() + base - 2);
                uint64_t chain = 0;
                std::vector<uint8_t> ext;
                while (next != 0) {
                    if (next < 3 || chain + next > dataLength || headerEnd + next > fileSize) return damaged(off);
                    ext.resize(next);
                    if (!PreadAll(fd, ext.data(), next, headerEnd)) return *error = "cannot read the archive", false;
                    ReadExtended(ext[0], ext.data() + 1, next - 3, h, f);
                    const size_t after = Le16(ext.data() + next - 2);
                    headerEnd += next;
                    chain += next;
                    next = after;
                }
                dataLength -= chain;
            }
            m.dataOffset = headerEnd;
        } else if (level == 2) {
            if (off + 26 > fileSize) return damaged(off);
            const size_t total = Le16(first);
            if (total < 26 || off + total > fileSize) return damaged(off);
            buf.resize(total);
            if (!PreadAll(fd, buf.data(), total, off)) return *error = "cannot read the archive", false;
            h.mtime = Le32(buf.data() + 15);
            h.crc = static_cast<uint16_t>(Le16(buf.data() + 21));
            size_t crcAt = 0;
            if (!ReadChain(buf.data(), 26, total, Le16(buf.data() + 24), h, f, &crcAt)) return damaged(off);
            if (crcAt) {
                const uint16_t stored = static_cast<uint16_t>(Le16(buf.data() + crcAt));
                buf[crcAt] = buf[crcAt + 1] = 0;
                if (Crc16::Of(buf.data(), buf.size()) != stored) return damaged(off);
            }
            if (f.haveSizes) {
                dataLength = f.compressed;
                h.originalSize = f.original;
            }
            m.dataOffset = off + total;
        } else {
            *error = "unsupported header level " + std::to_string(level) + " at offset " + OffsetText(off);
            return false;
        }
        const bool link = h.isDirectory && f.haveMode && (f.mode & S_IFMT) == S_IFLNK;
        if (link) h.isDirectory = false, h.isLink = true;
        if (!BuildPath(f, level < 2, link, h, &m.broken)) h.path = f.dir + f.name;  // named as it stands
        DefaultMode(f, attribute, h);
        if (m.dataOffset + dataLength > fileSize || m.dataOffset + dataLength < m.dataOffset) {
            *error = "member data cut short at offset " + OffsetText(off);
            return false;
        }
        if (m.broken.empty()) m.broken = WhyBroken(h, dataLength);
        h.compressedSize = h.isDirectory || h.isLink ? 0 : dataLength;
        if (h.isDirectory || h.isLink) h.originalSize = 0;
        off = m.dataOffset + dataLength;
        members.push_back(std::move(m));
    }
    return true;  // no end mark: tolerated
}

}  // namespace lha
