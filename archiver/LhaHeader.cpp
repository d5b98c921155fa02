/*
 * Turns a MemberHeader into the bytes of a level-2 header and back. BuildHeader gathers the
 * extended headers first, because the total size goes in front, then writes the fixed fields and
 * the chain, and patches the CRC in last. ParseHeader checks the fixed part, walks the same chain
 * by its size fields, verifies the CRC if there is one, and joins directory and name into a path.
 * The two share their byte offsets and must change together.
 */
#include "archiver/LhaHeader.h"

#include "archiver/Crc16.h"

namespace unlha {

namespace {

void putLE16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void putLE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Neither reader checks bounds, so a caller must know that 2 or 4 bytes are there.
uint32_t le16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

}  // namespace

std::vector<uint8_t> BuildHeader(const MemberHeader& h) {
    // Split the path into the directory part (0x02) and the name (0x01).
    std::string dir, name;
    if (h.isDirectory) {
        dir = h.path;
    } else {
        size_t slash = h.path.rfind('/');
        if (slash == std::string::npos) {
            name = h.path;
        } else {
            dir = h.path.substr(0, slash);
            name = h.path.substr(slash + 1);
        }
    }
    std::vector<std::vector<uint8_t>> ext;
    // It has to stay first in the chain: the fixed part is 26 bytes, so its type byte is byte 26
    // and the CRC bytes are 27 and 28, where the patch at the end puts them.
    ext.push_back({0x00, 0x00, 0x00});  // header CRC, filled in below
    if (!h.isDirectory) {
        std::vector<uint8_t> e{0x01};
        e.insert(e.end(), name.begin(), name.end());
        ext.push_back(e);
    }
    if (!dir.empty()) {
        std::vector<uint8_t> e{0x02};
        // Each '/' becomes 0xFF and one more 0xFF closes the last component: "a/b" is stored as 61
        // FF 62 FF.
        for (char c : dir) e.push_back(c == '/' ? 0xFF : static_cast<uint8_t>(c));
        e.push_back(0xFF);
        ext.push_back(e);
    }
    {
        std::vector<uint8_t> e{0x50};
        putLE16(e, h.mode);
        ext.push_back(e);
    }
    if (h.hasOwner) {
        std::vector<uint8_t> e{0x51};
        putLE16(e, h.gid);
        putLE16(e, h.uid);
        ext.push_back(e);
    }
    // The 26 fixed bytes already hold the size of the first extension; each extension then adds
    // its own bytes and the 2-byte size of the one after it. A file "a" with no directory or owner
    // gives 26 + 5 + 4 + 5 = 40.
    size_t total = 26;
    for (const auto& e : ext) total += e.size() + 2;
    // A size whose low byte is 0 would read as the end mark: pad by one byte.
    const bool pad = (total & 0xFF) == 0;
    if (pad) ++total;
    if (total > 0xFFFF) return {};

    std::vector<uint8_t> b;
    b.reserve(total);
    putLE16(b, static_cast<uint32_t>(total));
    // The method must hold at least five characters.
    b.insert(b.end(), h.method.begin(), h.method.begin() + 5);
    putLE32(b, h.compressedSize);
    putLE32(b, h.originalSize);
    putLE32(b, h.mtime);
    b.push_back(0x20);
    b.push_back(0x02);
    putLE16(b, h.crc);
    b.push_back('U');
    putLE16(b, static_cast<uint32_t>(ext[0].size() + 2));
    for (size_t i = 0; i < ext.size(); ++i) {
        b.insert(b.end(), ext[i].begin(), ext[i].end());
        // A size counts the type byte, the body and the size field that follows them, hence the +
        // 2; 0 ends the chain.
        putLE16(b, i + 1 < ext.size() ? static_cast<uint32_t>(ext[i + 1].size() + 2) : 0);
    }
    if (pad) b.push_back(0x00);
    // Taken while the two CRC bytes are still zero and with the padding byte included, which is
    // how ParseHeader recomputes it.
    const uint16_t crc = Crc16::of(b.data(), b.size());
    b[27] = static_cast<uint8_t>(crc);
    b[28] = static_cast<uint8_t>(crc >> 8);
    return b;
}

bool ParseHeader(const uint8_t* bytes, size_t size, MemberHeader& h, size_t* headerSize,
                 std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // 26 bytes cover every fixed field and the first extension size, so the reads below stay in
    // bounds. On a later failure h may be partly filled, while *headerSize is set on success
    // alone.
    if (size < 26) return fail("truncated header");
    if (bytes[20] != 2) return fail("header level other than 2");
    const size_t total = le16(bytes);
    if (total < 26 || total > size) return fail("truncated header");
    h = MemberHeader();
    h.method.assign(reinterpret_cast<const char*>(bytes + 2), 5);
    if (h.method.compare(0, 3, "-lh") != 0 || h.method[4] != '-') return fail("unknown method");
    h.compressedSize = le32(bytes + 7);
    h.originalSize = le32(bytes + 11);
    h.mtime = le32(bytes + 15);
    h.crc = static_cast<uint16_t>(le16(bytes + 21));
    h.isDirectory = h.method == "-lhd-";

    std::string name, dir;
    bool haveCrc = false;
    size_t crcAt = 0;
    size_t pos = 24;
    size_t next = le16(bytes + pos);
    pos += 2;
    while (next != 0) {
        // At least the type byte and the next size must fit, and the whole extension must lie
        // within the header. Since next is 3 or more, each turn moves forward and the loop ends.
        if (next < 3 || pos + next > total) return fail("bad extended header");
        const uint8_t type = bytes[pos];
        const uint8_t* body = bytes + pos + 1;
        const size_t bodyLen = next - 3;
        switch (type) {
        case 0x00:
            if (bodyLen >= 2) {
                haveCrc = true;
                crcAt = pos + 1;
            }
            break;
        case 0x01:
            name.assign(reinterpret_cast<const char*>(body), bodyLen);
            break;
        case 0x02:
            dir.assign(reinterpret_cast<const char*>(body), bodyLen);
            break;
        case 0x50:
            if (bodyLen >= 2) h.mode = static_cast<uint16_t>(le16(body));
            break;
        case 0x51:
            if (bodyLen >= 4) {
                h.hasOwner = true;
                h.gid = static_cast<uint16_t>(le16(body));
                h.uid = static_cast<uint16_t>(le16(body + 2));
            }
            break;
        case 0x54:
            // Replaces the time taken from the fixed field.
            if (bodyLen >= 4) h.mtime = le32(body);
            break;
        default:
            break;
        }
        // The next size sits in the last two bytes of this extension. It overwrites next, so the
        // step forward is computed from bodyLen.
        next = le16(bytes + pos + next - 2);
        pos += bodyLen + 3;
    }
    if (haveCrc) {
        std::vector<uint8_t> copy(bytes, bytes + total);
        const uint16_t stored = static_cast<uint16_t>(le16(bytes + crcAt));
        // The CRC was computed over zeros in its own place, so they are put back in a copy; the
        // caller's bytes are const.
        copy[crcAt] = copy[crcAt + 1] = 0;
        if (Crc16::of(copy.data(), copy.size()) != stored) return fail("header CRC error");
    }
    // Path: the 0x02 components (0xFF between them) and then the name.
    std::string path;
    for (char c : dir) path.push_back(static_cast<uint8_t>(c) == 0xFF ? '/' : c);
    while (!path.empty() && path.back() == '/') path.pop_back();
    // For a directory of 61 FF 62 FF and the name "c", path is "a/b" here, its end separator
    // stripped, and becomes "a/b/c".
    if (!name.empty()) path = path.empty() ? name : path + "/" + name;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    if (path.empty()) return fail("member without a name");
    h.path = path;
    *headerSize = total;
    return true;
}

}  // namespace unlha
