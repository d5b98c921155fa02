#include "lha/Crc16.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LHA_CRC_CLMUL 1
#endif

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

namespace {

unsigned UpdateByTables(unsigned c, const uint8_t* p, size_t size) {
    const Tables& tb = GetTables();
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
    return c;
}

#ifdef LHA_CRC_CLMUL
// x^n mod P for the CRC's polynomial x^16 + x^15 + x^2 + 1, bit i the coefficient of x^i.
constexpr uint32_t PowerModP(int n) {
    uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x18005u;
    }
    return r;
}

// The same polynomial in the bit order of the data: the coefficient of x^i in bit 63 - i.
constexpr uint64_t Reflect64(uint32_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 32; ++i)
        if (v >> i & 1) r |= uint64_t{1} << (63 - i);
    return r;
}

// The factor that moves half a lane on by x^n. A product of two reflected 64-bit halves comes
// out one bit short of the 128-bit order, i.e. times x^-1 where it lands, so the factor is
// x^(n-1) and the product needs no shift.
constexpr uint64_t Factor(int n) { return Reflect64(PowerModP(n - 1)); }

#define LHA_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

LHA_CLMUL_TARGET inline __m128i Load16(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// A lane moved on past 64 bytes (k: its two halves' factors), plus the next 16 bytes.
LHA_CLMUL_TARGET inline __m128i MoveOn(__m128i lane, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)), next);
}

// Sixty-four bytes at a time by carry-less multiplication, in four lanes of 16 that do not
// wait on each other: each lane's 128 bits stand for the data so far, reduced modulo P only
// as far as keeps them 128 bits, and each step moves them on past the next 64 bytes (times
// x^512) and adds those. The 64 bytes held then have the same CRC as all the data they stand
// for, and the tables finish.
LHA_CLMUL_TARGET unsigned UpdateByClmul(unsigned c, const uint8_t* p, size_t size) {
    // The first eight bytes of a lane are its higher terms: x^576 and x^512 move both halves on.
    constexpr uint64_t kHigh = Factor(576), kLow = Factor(512);
    const __m128i k = _mm_set_epi64x(static_cast<long long>(kLow), static_cast<long long>(kHigh));
    __m128i a = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i b = Load16(p + 16), d = Load16(p + 32), e = Load16(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        a = MoveOn(a, k, Load16(p));
        b = MoveOn(b, k, Load16(p + 16));
        d = MoveOn(d, k, Load16(p + 32));
        e = MoveOn(e, k, Load16(p + 48));
        p += 64;
        size -= 64;
    }
    uint8_t held[64];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(held), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(held + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(held + 32), d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(held + 48), e);
    return UpdateByTables(UpdateByTables(0, held, 64), p, size);
}

bool HasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#define LHA_VPCLMUL_TARGET __attribute__((target("pclmul,sse4.1,avx2,avx512f,avx512vl,vpclmulqdq")))

// Each 128-bit lane holds the factors for moving that lane on by n bits.
template <int n>
LHA_VPCLMUL_TARGET inline __m512i Factors512() {
    constexpr uint64_t high = Factor(n + 64), low = Factor(n);
    const auto h = static_cast<long long>(high), l = static_cast<long long>(low);
    return _mm512_set_epi64(l, h, l, h, l, h, l, h);
}

// Four lanes moved on at once, plus add: the three-way sum in one instruction.
LHA_VPCLMUL_TARGET inline __m512i MoveOn512(__m512i lanes, __m512i k, __m512i add) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00), _mm512_clmulepi64_epi128(lanes, k, 0x11),
                                     add, 0x96);
}

LHA_VPCLMUL_TARGET inline __m512i Load64(const uint8_t* q) { return _mm512_loadu_si512(q); }

// The same fold four times as wide: 256 bytes a step in four 512-bit registers of four lanes
// each, moved on by x^2048. The held bytes are then folded down to 64, then to 16 (each lane
// moved on by its distance to the last), and the tables finish those 16 and the tail. Any
// size from 16.
LHA_VPCLMUL_TARGET unsigned UpdateByVpclmul(unsigned c, const uint8_t* p, size_t size) {
    constexpr uint64_t f128 = Factor(128), f192 = Factor(192), f256 = Factor(256), f320 = Factor(320),
                       f384 = Factor(384), f448 = Factor(448);
    const __m128i first = _mm_cvtsi32_si128(static_cast<int>(c));
    __m128i x;
    if (size >= 64) {
        __m512i z = _mm512_xor_si512(Load64(p), _mm512_zextsi128_si512(first));
        if (size >= 256) {
            const __m512i k2048 = Factors512<2048>();
            __m512i b = Load64(p + 64), d = Load64(p + 128), e = Load64(p + 192);
            p += 256;
            size -= 256;
            while (size >= 256) {
                z = MoveOn512(z, k2048, Load64(p));
                b = MoveOn512(b, k2048, Load64(p + 64));
                d = MoveOn512(d, k2048, Load64(p + 128));
                e = MoveOn512(e, k2048, Load64(p + 192));
                p += 256;
                size -= 256;
            }
            z = MoveOn512(z, Factors512<1536>(), e);
            z = MoveOn512(b, Factors512<1024>(), z);
            z = MoveOn512(d, Factors512<512>(), z);
        } else {
            p += 64;
            size -= 64;
        }
        const __m512i k512 = Factors512<512>();
        while (size >= 64) {
            z = MoveOn512(z, k512, Load64(p));
            p += 64;
            size -= 64;
        }
        // Lanes 0..2 on by 384, 256 and 128 bits onto lane 3, then the four summed.
        const __m512i k4 = _mm512_set_epi64(0, 0, static_cast<long long>(f128), static_cast<long long>(f192),
                                            static_cast<long long>(f256), static_cast<long long>(f320),
                                            static_cast<long long>(f384), static_cast<long long>(f448));
        z = MoveOn512(z, k4, _mm512_maskz_mov_epi64(0xC0, z));
        // (Zero-masked extracts: GCC 12 warns on the plain ones' undefined upper bits.)
        const __m256i y = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, z, 0),
                                           _mm512_maskz_extracti64x4_epi64(0xF, z, 1));
        x = _mm_xor_si128(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
    } else {
        x = _mm_xor_si128(Load16(p), first);
        p += 16;
        size -= 16;
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(f128), static_cast<long long>(f192));
    while (size >= 16) {
        x = _mm_ternarylogic_epi64(_mm_clmulepi64_si128(x, k128, 0x00), _mm_clmulepi64_si128(x, k128, 0x11), Load16(p),
                                   0x96);
        p += 16;
        size -= 16;
    }
    uint8_t held[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(held), x);
    return UpdateByTables(UpdateByTables(0, held, 16), p, size);
}

std::atomic<bool> wideFoldAllowed{true};

bool HasVpclmul() {
    static const bool has = HasClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}
#endif

}  // namespace

void Crc16::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
#ifdef LHA_CRC_CLMUL
    // The wide fold is quicker than the tables from 48 bytes on, and than the narrow one at
    // every size (measured on Zen 4).
    if (size >= 48 && HasVpclmul() && wideFoldAllowed.load(std::memory_order_relaxed)) {
        crc_ = static_cast<uint16_t>(UpdateByVpclmul(crc_, p, size));
        return;
    }
    if (size >= 256 && HasClmul()) {
        crc_ = static_cast<uint16_t>(UpdateByClmul(crc_, p, size));
        return;
    }
#endif
    crc_ = static_cast<uint16_t>(UpdateByTables(crc_, p, size));
}

void Crc16::AllowWideFoldForTests(bool allow) {
#ifdef LHA_CRC_CLMUL
    wideFoldAllowed.store(allow, std::memory_order_relaxed);
#else
    (void)allow;
#endif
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
