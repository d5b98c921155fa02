#include "lha/Crc16.h"

#include <cstring>

namespace lha {

namespace {

struct Tables {
    // Slicing by sixteen: the table for one byte plus fifteen for the bytes after it.
    uint16_t t[16][256];
    Tables() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[0][i] = static_cast<uint16_t>(c);
        }
        for (unsigned i = 0; i < 256; ++i)
            for (int s = 1; s < 16; ++s)
                t[s][i] = static_cast<uint16_t>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

void Crc16::Update(const void* data, size_t size) {
    const Tables& tb = GetTables();
    const auto* p = static_cast<const uint8_t*>(data);
    unsigned c = crc_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Two words a step: sixteen lookups that do not wait on each other, one chain per step.
    while (size >= 16) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        a ^= c;
        c = tb.t[15][a & 0xFF] ^ tb.t[14][(a >> 8) & 0xFF] ^ tb.t[13][(a >> 16) & 0xFF] ^
            tb.t[12][(a >> 24) & 0xFF] ^ tb.t[11][(a >> 32) & 0xFF] ^ tb.t[10][(a >> 40) & 0xFF] ^
            tb.t[9][(a >> 48) & 0xFF] ^ tb.t[8][a >> 56] ^ tb.t[7][b & 0xFF] ^ tb.t[6][(b >> 8) & 0xFF] ^
            tb.t[5][(b >> 16) & 0xFF] ^ tb.t[4][(b >> 24) & 0xFF] ^ tb.t[3][(b >> 32) & 0xFF] ^
            tb.t[2][(b >> 40) & 0xFF] ^ tb.t[1][(b >> 48) & 0xFF] ^ tb.t[0][b >> 56];
        p += 16;
        size -= 16;
    }
#endif
    while (size >= 8) {
        c ^= static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        c = tb.t[7][c & 0xFF] ^ tb.t[6][c >> 8] ^ tb.t[5][p[2]] ^ tb.t[4][p[3]] ^ tb.t[3][p[4]] ^ tb.t[2][p[5]] ^
            tb.t[1][p[6]] ^ tb.t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--) c = tb.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    crc_ = static_cast<uint16_t>(c);
}

uint16_t Crc16::Of(const void* data, size_t size) {
    Crc16 crc;
    crc.Update(data, size);
    return crc.Value();
}

namespace {

// A linear map on 16-bit CRC states, by the images of the 16 unit vectors.
struct Map {
    uint16_t col[16];
    uint16_t Apply(uint16_t s) const {
        uint16_t r = 0;
        for (int i = 0; s; ++i, s >>= 1)
            if (s & 1) r ^= col[i];
        return r;
    }
    Map Then(const Map& next) const {  // this first, then next
        Map m;
        for (int i = 0; i < 16; ++i) m.col[i] = next.Apply(col[i]);
        return m;
    }
};

}  // namespace

uint16_t Crc16::Combine(uint16_t crcA, uint16_t crcB, uint64_t lengthB) {
    // With no initial value or final XOR the CRC is linear: A's CRC runs on through lengthB
    // zero bytes, and B's is added. The maps for 2^k zero bytes are made once.
    struct Powers {
        Map zeros[64];
        Powers() {
            const Tables& tb = GetTables();
            for (int i = 0; i < 16; ++i) {
                const unsigned s = 1u << i;
                zeros[0].col[i] = static_cast<uint16_t>(tb.t[0][s & 0xFF] ^ (s >> 8));
            }
            for (int k = 1; k < 64; ++k) zeros[k] = zeros[k - 1].Then(zeros[k - 1]);
        }
    };
    static const Powers powers;
    uint16_t s = crcA;
    for (int k = 0; lengthB; ++k, lengthB >>= 1)
        if (lengthB & 1) s = powers.zeros[k].Apply(s);
    return static_cast<uint16_t>(s ^ crcB);
}

}  // namespace lha
