#include "lha/LhaHeader.h"

#include "lha/Crc16.h"

namespace lha {

namespace {

void PutLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutLe64(std::vector<uint8_t>& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}


}  // namespace

std::vector<uint8_t> BuildHeader(const MemberHeader& h) {
    // Split the path into the directory part (0x02) and the name (0x01).
    // A link's target goes with its name, "path|target", and the whole is split at its last
    // '/': that is how the readers that restore links put them together again.
    std::string dir, name;
    const std::string full = h.isLink ? h.path + "|" + h.linkTarget : h.path;
    if (h.isDirectory) {
        dir = h.path;
    } else {
        size_t slash = full.rfind('/');
        if (slash == std::string::npos) {
            name = full;
        } else {
            dir = full.substr(0, slash);
            name = full.substr(slash + 1);
        }
    }
    std::vector<std::vector<uint8_t>> ext;
    ext.push_back({0x00, 0x00, 0x00});  // header CRC, filled in below
    if (!h.isDirectory) {
        std::vector<uint8_t> e{0x01};
        e.insert(e.end(), name.begin(), name.end());
        ext.push_back(e);
    }
    if (!dir.empty()) {
        std::vector<uint8_t> e{0x02};
        for (char c : dir) e.push_back(c == '/' ? 0xFF : static_cast<uint8_t>(c));
        e.push_back(0xFF);
        ext.push_back(e);
    }
    const bool large = h.compressedSize >= 0x100000000ull || h.originalSize >= 0x100000000ull;
    if (large) {
        std::vector<uint8_t> e{0x42};
        PutLe64(e, h.compressedSize);
        PutLe64(e, h.originalSize);
        ext.push_back(e);
    }
    {
        std::vector<uint8_t> e{0x50};
        PutLe16(e, h.mode);
        ext.push_back(e);
    }
    if (h.hasOwner) {
        std::vector<uint8_t> e{0x51};
        PutLe16(e, h.gid);
        PutLe16(e, h.uid);
        ext.push_back(e);
    }
    size_t total = 26;
    for (const auto& e : ext) total += e.size() + 2;
    // A size whose low byte is 0 would read as the end mark. The padding byte that the format
    // allows stops some readers for good, so the header grows by a Unix time header instead
    // (7 bytes, the same time as offset 15, which readers take in its place).
    if ((total & 0xFF) == 0) {
        std::vector<uint8_t> e{0x54};
        PutLe32(e, h.mtime);
        ext.push_back(e);
        total += e.size() + 2;
    }
    if (total > 0xFFFF) return {};

    std::vector<uint8_t> b;
    b.reserve(total);
    PutLe16(b, static_cast<uint32_t>(total));
    b.insert(b.end(), h.method.begin(), h.method.begin() + 5);
    // With the 64-bit sizes the 32-bit fields hold their low 32 bits.
    PutLe32(b, static_cast<uint32_t>(h.compressedSize));
    PutLe32(b, static_cast<uint32_t>(h.originalSize));
    PutLe32(b, h.mtime);
    b.push_back(0x20);
    b.push_back(0x02);
    PutLe16(b, h.crc);
    b.push_back('U');
    PutLe16(b, static_cast<uint32_t>(ext[0].size() + 2));
    for (size_t i = 0; i < ext.size(); ++i) {
        b.insert(b.end(), ext[i].begin(), ext[i].end());
        PutLe16(b, i + 1 < ext.size() ? static_cast<uint32_t>(ext[i + 1].size() + 2) : 0);
    }
    const uint16_t crc = Crc16::Of(b.data(), b.size());
    b[27] = static_cast<uint8_t>(crc);
    b[28] = static_cast<uint8_t>(crc >> 8);
    return b;
}

uint32_t HeaderTime(time_t t, bool* outOfRange) {
    const bool out = t < 0 || static_cast<uint64_t>(t) > 0xFFFFFFFFull;
    if (outOfRange) *outOfRange = out;
    if (t < 0) return 0;
    return out ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

}  // namespace lha
