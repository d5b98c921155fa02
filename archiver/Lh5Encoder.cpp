#include "archiver/Lh5Encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "archiver/Huffman.h"

namespace unlha {

namespace {

constexpr int kNC = 510;        // literals 0..255, match lengths 3..256 as 256..509
constexpr int kNP = 14;         // position symbols: bit length of distance - 1
constexpr int kNT = 19;         // symbols that code the c-table lengths
constexpr int kMaxMatch = 256;
constexpr int kHashBits = 15;
constexpr int kHash3Bits = 14;
constexpr size_t kChunkCodes = 1024;  // first cut of the block splitter
constexpr uint32_t kScale = 16;       // prices are in sixteenths of a bit
constexpr size_t kAllLengths = 16;
constexpr size_t kGoodLength = 16;
constexpr int kMaxPrefix = 16;
constexpr size_t kMaxMatchesPerPosition = 6;  // single zeros written ahead of zero runs, at most
// Marks a match offered as the rest of a longer one found before (see findMatches).
constexpr uint32_t kRestOfMatch = 0x80000000u;
inline uint32_t matchOf(uint32_t m) { return m & ~kRestOfMatch; }

inline int positionSymbol(uint32_t v) { return v < 2 ? static_cast<int>(v) : 32 - __builtin_clz(v); }

inline uint32_t hash3(const uint8_t* p, int bits) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16);
    return (v * 2654435761u) >> (32 - bits);
}

inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t maxLen) {
    size_t n = 0;
    while (n + 8 <= maxLen) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < maxLen && a[n] == b[n]) ++n;
    return n;
}

struct BitCounter {
    uint64_t bits = 0;
    void put(uint32_t, unsigned n) { bits += n; }
};

// Adds the counts of n codes to fc (symbols) and fp (position symbols). With no
// branch on the kind of code: a literal's distance is 0, counted as position symbol 0 and
// taken off again. Four counts of position symbols, used in turn, so that an increment seldom
// waits for the one before (every literal is a 0).
void countCodes(const uint16_t* sym, const uint16_t* dist, size_t n, uint32_t* fc, uint32_t* fp) {
    uint32_t part[4][17] = {};
    uint32_t literals = 0;
    // The bit length of a distance, 0 for 0: one bit scan, with no test.
    auto ps = [&](size_t i) { return 63 ^ __builtin_clzll(uint64_t{dist[i]} << 1 | 1); };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++fc[sym[i]];
        ++fc[sym[i + 1]];
        ++fc[sym[i + 2]];
        ++fc[sym[i + 3]];
        literals += (sym[i] < 256) + (sym[i + 1] < 256) + (sym[i + 2] < 256) + (sym[i + 3] < 256);
        ++part[0][ps(i)];
        ++part[1][ps(i + 1)];
        ++part[2][ps(i + 2)];
        ++part[3][ps(i + 3)];
    }
    for (; i < n; ++i) {
        ++fc[sym[i]];
        literals += sym[i] < 256;
        ++part[0][ps(i)];
    }
    for (int s = 0; s < kNP; ++s) fp[s] += part[0][s] + part[1][s] + part[2][s] + part[3][s];
    fp[0] -= literals;
}

}  // namespace

// The three code tables of one block, ready to write.
struct Lh5Tables {
    uint8_t lenC[kNC];
    uint16_t codeC[kNC];
    uint8_t lenP[kNP];
    uint16_t codeP[kNP];
    uint8_t lenT[kNT];
    uint16_t codeT[kNT];
    int nC = 0, nP = 0, nT = 0;     // 0: single-symbol form
    int oneC = 0, oneP = 0, oneT = 0;
    // The c lengths as temp symbols: symbol, extra value, extra bits.
    uint16_t runSym[kNC + kMaxPrefix], runVal[kNC + kMaxPrefix];
    uint8_t runBits[kNC + kMaxPrefix];
    int runs = 0;
    // Equal encodings of the same tables, chosen to move where the stream ends (see
    // chooseEncoding): zero lengths added after the temp and position tables' last used
    // symbol, a zero skip shorter than the longest, and single zeros written ahead of runs.
    int extraT = 0, extraP = 0;
    int skipT = -1;  // -1: the longest skip
    int prefixZeros = 0;
};

namespace {

using Tables = Lh5Tables;


// Counts used symbols; returns the only one in *only when there is exactly one.
int usedSymbols(const uint32_t* freq, int n, int* only) {
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (freq[i]) {
            ++used;
            *only = i;
        }
    return used;
}

// The c lengths as temp symbols, zero runs folded; with t.prefixZeros, that many runs first
// give up one zero each to a temp 0 of its own (the same lengths, a longer encoding).
void foldRuns(Tables& t, uint32_t* ft) {
    t.runs = 0;
    int prefixes = t.prefixZeros;
    auto emit = [&](int s, int v, int bits) {
        t.runSym[t.runs] = static_cast<uint16_t>(s);
        t.runVal[t.runs] = static_cast<uint16_t>(v);
        t.runBits[t.runs] = static_cast<uint8_t>(bits);
        ++t.runs;
        if (ft) ++ft[s];
    };
    const int n = t.nC;
    for (int i = 0; i < n;) {
        if (t.lenC[i]) {
            emit(t.lenC[i] + 2, 0, 0);
            ++i;
            continue;
        }
        int z = 0;
        while (i + z < n && t.lenC[i + z] == 0) ++z;
        i += z;
        while (prefixes > 0 && ((z >= 4 && z <= 18) || (z >= 21 && z <= 531))) {
            emit(0, 0, 0);
            --z;
            --prefixes;
        }
        while (z > 0) {
            if (z <= 2) {
                emit(0, 0, 0);
                --z;
            } else if (z <= 18) {
                emit(1, z - 3, 4);
                z = 0;
            } else if (z == 19) {
                emit(0, 0, 0);
                emit(1, 15, 4);
                z = 0;
            } else {
                int take = std::min(z, 531);
                emit(2, take - 20, 9);
                z -= take;
            }
        }
    }
}

// How many single zeros foldRuns can write ahead of runs.
int prefixRoom(const Tables& t) {
    int room = 0;
    for (int i = 0; i < t.nC && room < kMaxPrefix;) {
        if (t.lenC[i]) {
            ++i;
            continue;
        }
        int z = 0;
        while (i + z < t.nC && t.lenC[i + z] == 0) ++z;
        i += z;
        if (z >= 4 && z <= 18) room += z - 3;
        else if (z >= 21) room += std::min(z, 531) - 20;
    }
    return std::min(room, kMaxPrefix);
}

// tune: the c code is built for fewer table bits (see below); off where lengthening one code
// must follow from lowering its count.
void buildTables(const uint32_t* freqC, const uint32_t* freqP, bool forceExplicit, bool withCodes, Tables& t,
                 bool tune = true) {
    std::memset(t.codeT, 0, sizeof t.codeT);  // read (not used) when counting, or when unused
    uint32_t fc[kNC], fp[kNP];
    std::memcpy(fc, freqC, sizeof fc);
    std::memcpy(fp, freqP, sizeof fp);
    int only = 0;
    int usedC = usedSymbols(fc, kNC, &only);
    if (usedC == 1 && forceExplicit) fc[only == 0 ? 1 : 0] = 1, usedC = 2;
    if (usedC <= 1) {
        t.nC = 0;
        t.oneC = only;
        std::memset(t.lenC, 0, sizeof t.lenC);
        t.nT = 0;
        t.oneT = 0;
        t.runs = 0;
        std::memset(t.lenT, 0, sizeof t.lenT);
    } else {
        if (tune) {
            // A rare symbol's long code costs more in the tables than it saves in the data:
            // the code built as if no symbol were rarer than three uses is nearly always the
            // shorter in all (some 0.15 % of the archive on source code).
            constexpr uint32_t kRare = 3;
            for (uint32_t& f : fc)
                if (f && f < kRare) f = kRare;
        }
        BuildCodeLengths(fc, kNC, 16, t.lenC);
        if (withCodes) BuildCanonicalCodes(t.lenC, kNC, t.codeC);
        int n = kNC;
        while (n > 0 && t.lenC[n - 1] == 0) --n;
        t.nC = n;
        t.prefixZeros = 0;
        uint32_t ft[kNT] = {0};
        foldRuns(t, ft);
        int oneTemp = 0;
        if (usedSymbols(ft, kNT, &oneTemp) == 1 && forceExplicit) ft[oneTemp == 0 ? 1 : 0] = 1;
        if (usedSymbols(ft, kNT, &oneTemp) == 1) {
            t.nT = 0;
            t.oneT = oneTemp;
            std::memset(t.lenT, 0, sizeof t.lenT);
        } else {
            BuildCodeLengths(ft, kNT, 16, t.lenT);
            if (withCodes) BuildCanonicalCodes(t.lenT, kNT, t.codeT);
            int m = kNT;
            while (m > 0 && t.lenT[m - 1] == 0) --m;
            t.nT = m;
        }
    }
    int usedP = usedSymbols(fp, kNP, &only);
    if (usedP == 0) only = 0;
    if (usedP <= 1 && forceExplicit) {
        fp[only] = 1;
        fp[only == 0 ? 1 : 0] = 1;
        usedP = 2;
    }
    if (usedP <= 1) {
        t.nP = 0;
        t.oneP = only;
        std::memset(t.lenP, 0, sizeof t.lenP);
    } else {
        BuildCodeLengths(fp, kNP, 16, t.lenP);
        if (withCodes) BuildCanonicalCodes(t.lenP, kNP, t.codeP);
        int n = kNP;
        while (n > 0 && t.lenP[n - 1] == 0) --n;
        t.nP = n;
    }
}

// A length in the temp/position form: 0..6 in 3 bits, 7+ as 111, (len - 7) ones and a zero.
template <class Out>
void putLength(Out& out, int len) {
    if (len < 7) {
        out.put(static_cast<uint32_t>(len), 3);
    } else {
        out.put(7, 3);
        int ones = len - 7;
        out.put(((1u << ones) - 1) << 1, static_cast<unsigned>(ones + 1));
    }
}

// Zero temp lengths after the third that the 2-bit skip can cover (never past the count).
int longestSkip(const Tables& t) {
    const int nT = t.nT + t.extraT;
    int k = 0;
    while (k < 3 && 3 + k < nT && (3 + k >= t.nT || t.lenT[3 + k] == 0) && k < nT - 3) ++k;
    return k;
}

template <class Out>
void writeTables(const Tables& t, Out& out) {
    // Temp table (5-bit fields), with the 2-bit zero skip after the third length.
    if (t.nT == 0) {
        out.put(0, 5);
        out.put(static_cast<uint32_t>(t.oneT), 5);
    } else {
        const int nT = t.nT + t.extraT;
        out.put(static_cast<uint32_t>(nT), 5);
        int i = 0;
        while (i < nT) {
            putLength(out, i < t.nT ? t.lenT[i] : 0);
            ++i;
            if (i == 3) {
                int k = longestSkip(t);
                if (t.skipT >= 0) k = std::min(k, t.skipT);
                out.put(static_cast<uint32_t>(k), 2);
                i += k;
            }
        }
    }
    // c table (9-bit fields), lengths through the temp table.
    if (t.nC == 0) {
        out.put(0, 9);
        out.put(static_cast<uint32_t>(t.oneC), 9);
    } else {
        out.put(static_cast<uint32_t>(t.nC), 9);
        for (int r = 0; r < t.runs; ++r) {
            int s = t.runSym[r];
            out.put(t.codeT[s], t.lenT[s]);
            if (t.runBits[r]) out.put(t.runVal[r], t.runBits[r]);
        }
    }
    // Position table (4-bit fields), no zero skip.
    if (t.nP == 0) {
        out.put(0, 4);
        out.put(static_cast<uint32_t>(t.oneP), 4);
    } else {
        out.put(static_cast<uint32_t>(t.nP + t.extraP), 4);
        for (int i = 0; i < t.nP + t.extraP; ++i) putLength(out, i < t.nP ? t.lenP[i] : 0);
    }
}

// log2 of 0 .. 65535 in 1/16 bits, for estimates: a block holds at most 65535 codes.
const uint32_t* log2Table() {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536, 0);
        for (size_t i = 1; i < t.size(); ++i) t[i] = static_cast<uint32_t>(std::lround(std::log2(double(i)) * 16));
        return t;
    }();
    return table.data();
}

// A block's size in bits from its statistics alone (entropy plus a rough table cost), for
// the block splitter's many comparisons; the exact size needs the codes built.
uint64_t estimatedBits(const uint32_t* freqC, const uint32_t* freqP) {
    const uint32_t* lg = log2Table();
    uint64_t nC = 0, nP = 0, sumC = 0, sumP = 0, extra = 0;
    int usedC = 0, usedP = 0;
    // No test for an unused symbol (lg[0] is 0): which are used follows the data.
    VisitUsedGroups(freqC, kNC, [&](int i) {
        const uint32_t f = freqC[i];
        nC += f;
        sumC += static_cast<uint64_t>(f) * lg[f];
        usedC += f != 0;
    });
    for (int i = 0; i < kNP; ++i) {
        const uint32_t f = freqP[i];
        nP += f;
        sumP += static_cast<uint64_t>(f) * lg[f];
        extra += static_cast<uint64_t>(f) * (i >= 2 ? i - 1 : 0);
        usedP += f != 0;
    }
    const uint64_t bitsC = nC ? (nC * lg[std::min<uint64_t>(nC, 65535)] - sumC) / 16 : 0;
    const uint64_t bitsP = nP ? (nP * lg[std::min<uint64_t>(nP, 65535)] - sumP) / 16 : 0;
    return 16 + 60 + bitsC + bitsP + extra + 4u * static_cast<unsigned>(usedC) + 3u * static_cast<unsigned>(usedP);
}

uint64_t blockBits(const uint32_t* freqC, const uint32_t* freqP) {
    Tables t;
    buildTables(freqC, freqP, false, false, t);
    BitCounter bc;
    bc.put(0, 16);
    writeTables(t, bc);
    uint64_t bits = bc.bits;
    for (int i = 0; i < kNC; ++i) bits += static_cast<uint64_t>(freqC[i]) * t.lenC[i];
    for (int i = 0; i < kNP; ++i)
        bits += static_cast<uint64_t>(freqP[i]) * (t.lenP[i] + (i >= 2 ? i - 1 : 0));
    return bits;
}

}  // namespace

void Lh5SegmentCoder::findMatches(const uint8_t* buf, size_t dictLen, size_t total) {
    const size_t len = total - dictLen;
    // Chains link positions with the same four bytes; a separate table keeps the latest
    // position of each three-byte string, so short matches cost one probe.
    // Small inputs hash to a part of the tables, so that they touch little memory. The tables
    // are not cleared for each segment: they hold positions counted on from the segments
    // before (base_, from 1), and 0 or an entry below this segment's base is empty.
    int bits4 = 10;
    while (bits4 < kHashBits && (size_t(1) << bits4) < total) ++bits4;
    const int bits3 = std::min(bits4, kHash3Bits);
    if (head_.empty() || base_ > UINT32_MAX - total) {
        head_.assign(size_t(1) << kHashBits, 0);
        head3_.assign(size_t(1) << kHash3Bits, 0);
        base_ = 1;
    }
    const uint32_t base = base_;
    base_ += static_cast<uint32_t>(total);
    // Grown, never shrunk: every entry read is written first, and a vector that shrank would
    // clear what it grows back into.
    if (prev_.size() < total) prev_.resize(total);
    if (matchStart_.size() < len + 1) matchStart_.resize(len + 1);
    uint32_t* const head = head_.data();
    uint32_t* const head3 = head3_.data();
    uint32_t* const prev = prev_.data();
    // The same buffers indexed by table position: the chain's step is then one load, with
    // nothing to subtract or widen on its path.
    const uint8_t* const bufAt = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(buf) - base);
    const uint32_t* const prevAt = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(prev) -
                                                                     uintptr_t{base} * sizeof *prev);
    const unsigned shift4 = static_cast<unsigned>(32 - bits4), shift3 = static_cast<unsigned>(32 - bits3);
    // Both hashes from one load of four bytes: the three-byte one from its low three.
    auto load = [&](size_t q, uint32_t* cur4, uint32_t* h3, uint32_t* h4) {
        std::memcpy(cur4, buf + q, 4);
        *h4 = (*cur4 * 2654435761u) >> shift4;
        *h3 = ((*cur4 & 0xFFFFFFu) * 2654435761u) >> shift3;
    };
    auto put = [&](size_t q, uint32_t h3, uint32_t h4) {
        const uint32_t at = base + static_cast<uint32_t>(q);
        prev[q] = head[h4];
        head[h4] = at;
        head3[h3] = at;
    };
    const size_t end4 = total >= 3 ? total - 3 : 0;  // four bytes left at every position before
    for (size_t p = 0; p < dictLen && p + 3 <= total; ++p) {
        if (p < end4) {
            uint32_t cur4, h3, h4;
            load(p, &cur4, &h3, &h4);
            put(p, h3, h4);
        } else {
            head3[hash3(buf + p, bits3)] = base + static_cast<uint32_t>(p);
        }
    }
    // Matches are written through a pointer into a buffer kept large enough for the next
    // position; it keeps its size between segments, so it is never cleared.
    uint32_t* out = matches_.data();
    size_t count = 0, cap = matches_.size();
    auto reserve = [&](size_t more) {
        if (count + more > cap) {
            matches_.resize(std::max(2 * matches_.size(), count + more + 4096));
            out = matches_.data();
            cap = matches_.size();
        }
    };
    uint32_t* const starts = matchStart_.data() - dictLen;
    const int chainLimit = params_.chainLimit;
    const size_t nice = static_cast<size_t>(params_.niceLength);
    size_t skipUntil = dictLen, coveredUntil = dictLen;
    uint32_t coverDist = 0;
    // Where four bytes are left at every position, the runs of positions inside a match found
    // before are walked in loops of their own, with no test repeated that the run answers.
    // The last few positions take the general loop below, which finds the same matches.
    size_t p = dictLen;
    while (p < end4) {
        starts[p] = static_cast<uint32_t>(count);
        reserve(kMaxMatchesPerPosition + 1);
        uint32_t cur4, h3, h4;
        load(p, &cur4, &h3, &h4);
        const uint32_t pos = base + static_cast<uint32_t>(p);
        const uint8_t* const cur = buf + p;
        const size_t maxLen = std::min<size_t>(kMaxMatch, total - p);
        // One test for both ends: a position of this segment, within the window.
        const uint32_t low = p > kWindow ? pos - static_cast<uint32_t>(kWindow) : base;
        // The search: the latest occurrence of the three bytes, then the chain of the four for
        // longer matches. Adds the longest few matches, in increasing length.
        const size_t first = count;
        size_t best = 2;
        const uint32_t at3 = head3[h3];
        if (at3 >= low) {
            const uint8_t* m = bufAt + at3;
            uint32_t m4;
            std::memcpy(&m4, m, 4);
            if (((m4 ^ cur4) & 0xFFFFFFu) == 0) {
                best = matchLength(m, cur, maxLen);
                out[count++] = static_cast<uint32_t>(best << 13) | (pos - at3 - 1);
            }
        }
        uint32_t at = head[h4];
        if (best < maxLen && at >= low && chainLimit > 0) {
            // A candidate can be longer only where the four bytes up to the length so far
            // match (the first four while there is none): one test, bytes within the match.
            size_t off = best > 3 ? best - 3 : 0;
            uint32_t want;
            std::memcpy(&want, cur + off, 4);
            int chain = chainLimit;
            for (;;) {
                const uint8_t* m = bufAt + at;
                uint32_t mw;
                std::memcpy(&mw, m + off, 4);
                if (mw == want) {
                    const size_t l = matchLength(m, cur, maxLen);
                    if (l > best) {
                        // The longest few only: the memory stays bounded whatever the data.
                        if (count - first == kMaxMatchesPerPosition) {
                            std::memmove(out + first, out + first + 1, (kMaxMatchesPerPosition - 1) * sizeof *out);
                            --count;
                        }
                        out[count++] = static_cast<uint32_t>(l << 13) | (pos - at - 1);
                        best = l;
                        if (l == maxLen) break;
                        off = best - 3;
                        std::memcpy(&want, cur + off, 4);
                    }
                }
                at = prevAt[at];
                if (at < low || --chain == 0) break;
            }
        }
        put(p, h3, h4);
        ++p;
        if (best >= nice) {
            // Inside a long match: the positions go into the tables, and that is all.
            skipUntil = p - 1 + best;
            const size_t stop = std::min(skipUntil, end4);
            for (; p < stop; ++p) {
                starts[p] = static_cast<uint32_t>(count);
                load(p, &cur4, &h3, &h4);
                put(p, h3, h4);
            }
        } else if (best >= kGoodLength) {
            // Covered by a match: its rest, and the latest occurrence of the next three bytes
            // where that is nearer and reaches past it (as in the loop below).
            coveredUntil = p - 1 + best;
            coverDist = out[count - 1] & 8191;
            const size_t stop = std::min(coveredUntil, end4);
            reserve(2 * (stop - p) + 1);  // a covered position adds two matches at most
            for (; p < stop; ++p) {
                starts[p] = static_cast<uint32_t>(count);
                load(p, &cur4, &h3, &h4);
                const size_t rest = coveredUntil - p;
                if (rest >= 3) out[count++] = static_cast<uint32_t>(rest << 13 | coverDist) | kRestOfMatch;
                const uint32_t at3c = head3[h3];
                const uint32_t posc = base + static_cast<uint32_t>(p);
                const size_t maxRest = std::min<size_t>(kMaxMatch, total - p);
                if (at3c >= base && rest < maxRest) {
                    // The byte past the match first: it tells the most.
                    const uint8_t* m = bufAt + at3c;
                    const uint8_t* c = buf + p;
                    if (m[rest] == c[rest] && posc - at3c - 1 < coverDist) {
                        uint32_t m4;
                        std::memcpy(&m4, m, 4);
                        if (((m4 ^ cur4) & 0xFFFFFFu) == 0) {
                            const size_t l3 = matchLength(m, c, maxRest);
                            if (l3 > rest) out[count++] = static_cast<uint32_t>(l3 << 13) | (posc - at3c - 1);
                        }
                    }
                }
                put(p, h3, h4);
            }
        }
    }
    // The last three positions: three bytes at most, no chain.
    for (; p < total; ++p) {
        starts[p] = static_cast<uint32_t>(count);
        if (p + 3 > total || p < skipUntil) continue;
        reserve(kMaxMatchesPerPosition + 1);
        const uint32_t pos = base + static_cast<uint32_t>(p);
        const uint8_t* const cur = buf + p;
        const size_t maxLen = std::min<size_t>(kMaxMatch, total - p);
        const uint32_t h3 = hash3(cur, bits3);
        const uint32_t at3 = head3[h3];
        const bool inSegment = at3 >= base;
        const uint8_t* m = inSegment ? bufAt + at3 : cur;
        const bool same3 = inSegment && m[0] == cur[0] && m[1] == cur[1] && m[2] == cur[2];
        if (p < coveredUntil) {
            // Inside a match found earlier: its rest, and the latest occurrence of the next
            // three bytes where that is nearer and reaches past it.
            const size_t rest = coveredUntil - p;
            if (rest >= 3) out[count++] = static_cast<uint32_t>(rest << 13 | coverDist) | kRestOfMatch;
            if (same3 && pos - at3 - 1 < coverDist && rest < maxLen && m[rest] == cur[rest]) {
                const size_t l3 = matchLength(m, cur, maxLen);
                if (l3 > rest) out[count++] = static_cast<uint32_t>(l3 << 13) | (pos - at3 - 1);
            }
        } else if (same3 && pos - at3 <= kWindow) {
            out[count++] = static_cast<uint32_t>(matchLength(m, cur, maxLen) << 13) | (pos - at3 - 1);
        }
        head3[h3] = pos;
    }
    matchStart_[len] = static_cast<uint32_t>(count);
}

void Lh5SegmentCoder::greedyCounts(const uint8_t* data, size_t len, uint32_t* fc, uint32_t* fp) const {
    // Only the counts are wanted (for the first prices), not the codes.
    const uint32_t* const start = matchStart_.data();
    const uint32_t* const found = matches_.data();
    // The longest match at i is the last one listed there.
    auto longest = [&](size_t i) -> uint32_t {
        return i < len && start[i + 1] > start[i] ? matchOf(found[start[i + 1] - 1]) : 0;
    };
    uint32_t here = longest(0);
    for (size_t i = 0; i < len;) {
        const uint32_t next = longest(i + 1);
        // One step of lazy evaluation: a literal first when the next match is clearly longer.
        if (here && (next >> 13) <= (here >> 13) + 1) {
            const size_t l = here >> 13;
            ++fc[l + 253];
            ++fp[positionSymbol(here & 8191)];
            i += l;
            here = longest(i);
        } else {
            ++fc[data[i]];
            ++i;
            here = next;
        }
    }
}

void Lh5SegmentCoder::priceFromCounts(const uint32_t* fc, const uint32_t* fp) {
    uint8_t lc[kNC], lp[kNP];
    BuildCodeLengths(fc, kNC, 16, lc);
    BuildCodeLengths(fp, kNP, 16, lp);
    uint8_t maxC = 1, maxP = 1;
    for (int i = 0; i < kNC; ++i) maxC = std::max(maxC, lc[i]);
    for (int i = 0; i < kNP; ++i) maxP = std::max(maxP, lp[i]);
    // A symbol not used so far is priced a little above the rarest one.
    for (int i = 0; i < 256; ++i) litPrice_[i] = kScale * (lc[i] ? lc[i] : maxC + 2u);
    for (int l = 3; l <= kMaxMatch; ++l) lenPrice_[l] = kScale * (lc[l + 253] ? lc[l + 253] : maxC + 2u);
    for (int s = 0; s < kNP; ++s) distPrice_[s] = kScale * ((lp[s] ? lp[s] : maxP + 2u) + (s >= 2 ? s - 1 : 0));
}

namespace {

// A node is the best way found to reach a position: cost << 32 | (kTop - length) << 13 |
// distance - 1, a literal being length 1. Every candidate a node gets comes from a different
// position, so of equal costs the first found, the one from furthest back, is the longest:
// the smallest word is the node, and a step is a plain minimum.
constexpr uint32_t kTop = kMaxMatch + 1;
constexpr uint64_t kUnreached = ~uint64_t{0};
constexpr uint64_t kLiteral = uint64_t{kTop - 1} << 13;

// A select, not a branch: which node a match improves follows the data, and mispredicted
// branches cost more than the few extra instructions.
inline void relax(uint64_t& n, uint64_t w) { n = w < n ? w : n; }

// The position symbol of distance - 1 without a branch: the bit length of v.
inline uint32_t distSymbol(uint32_t v) { return 31 - static_cast<uint32_t>(__builtin_clz(2 * v + 1)); }

// What one forward pass reads.
struct ParseInput {
    const uint8_t* data;
    size_t len;
    const uint32_t* start;
    const uint32_t* found;
    const uint32_t* litPrice;
    const uint32_t* distPrice;
    const uint64_t* lenWord;  // per length the part of a node's word that does not depend on the match
};

#if defined(__x86_64__)
// The forward pass of Lh5SegmentCoder::parse with the nodes the short lengths reach held in
// two vectors, a lane a node, moved on by a lane a position: those nodes take candidates from
// many positions in a row, and in memory each step would wait for the store of the step
// before. Lanes past the ones a match reaches are masked off, so the nodes come out the same.
__attribute__((target("avx512f"))) void forwardAvx512(const ParseInput& in, uint64_t* node) {
    constexpr size_t kReach = kMaxMatch + 1;
    const uint8_t* const data = in.data;
    const uint32_t* const start = in.start;
    const uint32_t* const found = in.found;
    // The tables on the stack: one base register for all of them.
    struct {
        uint64_t lenWord[kMaxMatch + 1];
        uint32_t litPrice[256];
        uint32_t distPrice[kNP];
    } tab;
    std::memcpy(tab.lenWord, in.lenWord, sizeof tab.lenWord);
    std::memcpy(tab.litPrice, in.litPrice, sizeof tab.litPrice);
    std::memcpy(tab.distPrice, in.distPrice, sizeof tab.distPrice);
    const uint64_t* const lenWord = tab.lenWord;
    const uint32_t* const litPrice = tab.litPrice;
    const uint32_t* const distPrice = tab.distPrice;
    static_assert(kAllLengths <= 17, "two vectors of eight lanes hold lengths 2..17");
    const __m512i none = _mm512_set1_epi64(static_cast<long long>(kUnreached));
    // After the move at position i, lane t of low is node i + 2 + t, of high node i + 10 + t:
    // length j is lane j - 2.
    const __m512i lowLen = _mm512_loadu_si512(lenWord + 2);
    const __m512i highLen = _mm512_loadu_si512(lenWord + 10);
    __m512i low = none, high = none;
    uint32_t c = 0;
    uint32_t k = start[0];
    for (size_t i = 0; i < in.len; ++i) {
        node[i + 1 + kReach] = kUnreached;
        const uint64_t held = static_cast<uint64_t>(low[0]);
        low = _mm512_maskz_alignr_epi64(0xFF, high, low, 1);
        high = _mm512_maskz_alignr_epi64(0xFF, none, high, 1);
        const uint64_t before = std::min(node[i + 1], held);
        const uint32_t lit = c + litPrice[data[i]];
        node[i + 1] = std::min(before, uint64_t{lit} << 32 | kLiteral);
        const uint32_t e = start[i + 1];
        if (k < e) {
            size_t prevLen = 2;
            do {
                const uint32_t f = found[k];
                const size_t l = matchOf(f) >> 13;
                const uint32_t v = f & 8191;
                const uint64_t add = uint64_t{c + distPrice[distSymbol(v)]} << 32 | v;
                if (!(f & kRestOfMatch)) {
                    const size_t hi = std::min(l, kAllLengths);
                    const size_t lo = std::min(prevLen, hi);
                    const unsigned lanes = (1u << (hi - 1)) - (1u << (lo - 1));
                    const __m512i a = _mm512_set1_epi64(static_cast<long long>(add));
                    low = _mm512_mask_min_epu64(low, static_cast<__mmask8>(lanes), low, _mm512_add_epi64(lowLen, a));
                    high = _mm512_mask_min_epu64(high, static_cast<__mmask8>(lanes >> 8), high,
                                                 _mm512_add_epi64(highLen, a));
                }
                relax(node[i + l], lenWord[l] + add);
                prevLen = l;
            } while (++k < e);
        }
        const uint32_t beforeCost = static_cast<uint32_t>(before >> 32);
        c = lit < beforeCost ? lit : beforeCost;
    }
}
#endif

std::atomic<bool> vectorParseAllowed{true};

// False where the processor has no vectors for the pass.
bool forwardVectors(const ParseInput& in, uint64_t* node) {
#if defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (avx512 && vectorParseAllowed.load(std::memory_order_relaxed)) {
        forwardAvx512(in, node);
        return true;
    }
#else
    (void)in;
    (void)node;
#endif
    return false;
}

}  // namespace

void Lh5SegmentCoder::AllowVectorParse(bool allow) { vectorParseAllowed.store(allow); }

void Lh5SegmentCoder::parse(const uint8_t* buf, size_t dictLen, size_t len) {
    const uint8_t* data = buf + dictLen;
    // Room past the end for the last nodes set unreached.
    constexpr size_t kReach = kMaxMatch + 1;
    if (node_.size() < len + 1 + kReach) node_.resize(len + 1 + kReach);
    uint64_t* const node = node_.data();
    node[0] = 0;
    std::fill(node + 1, node + 1 + kReach, kUnreached);
    uint64_t lenWord[kMaxMatch + 1];
    lenWord[0] = lenWord[1] = lenWord[2] = kUnreached;
    for (size_t l = 3; l <= kMaxMatch; ++l) lenWord[l] = uint64_t{lenPrice_[l]} << 32 | (kTop - l) << 13;
    const ParseInput in{data, len, matchStart_.data(), matches_.data(), litPrice_, distPrice_, lenWord};
    // Either pass gives the same nodes, so the stream is the same on every processor.
    if (!forwardVectors(in, node)) {
        // Every length up to kAllLengths, then only the full one: past that the choice hardly
        // ever pays and the loop would dominate on long matches. The rest of a match found
        // before only whole: cut shorter it is nearly always a shorter length of that match at
        // its start, and trying them bought nothing measurable. Lengths come in increasing
        // order, each new to its position; a node given the same word twice is as before.
        //
        // A literal is the last candidate the next node gets, so that node's cost is final
        // then and rides to the next position in a register. A node is set unreached only just
        // before the pass can reach it, while its line is in the cache anyway.
        const uint32_t* const start = in.start;
        const uint32_t* const found = in.found;
        uint32_t c = 0;
        uint32_t k = start[0];
        for (size_t i = 0; i < len; ++i) {
            node[i + 1 + kReach] = kUnreached;
            const uint64_t before = node[i + 1];
            const uint32_t lit = c + litPrice_[data[i]];
            node[i + 1] = std::min(before, uint64_t{lit} << 32 | kLiteral);
            const uint32_t e = start[i + 1];
            if (k < e) {
                uint64_t* const at = node + i;
                size_t prevLen = 2;
                do {
                    const uint32_t f = found[k];
                    const size_t l = matchOf(f) >> 13;
                    const uint32_t v = f & 8191;
                    const uint64_t add = uint64_t{c + distPrice_[distSymbol(v)]} << 32 | v;
                    const size_t hi = (f & kRestOfMatch) ? 0 : std::min(l, kAllLengths);
                    for (size_t j = prevLen + 1; j <= hi; ++j) relax(at[j], lenWord[j] + add);
                    relax(at[l], lenWord[l] + add);
                    prevLen = l;
                } while (++k < e);
            }
            const uint32_t beforeCost = static_cast<uint32_t>(before >> 32);
            c = lit < beforeCost ? lit : beforeCost;
        }
    }
    // The way back is a chain of loads, one a code. The codes come out last first, each into
    // the top of the nodes walked already, to be copied out in order after.
    size_t top = len;
    for (size_t j = len; j > 0;) {
        const uint32_t ch = static_cast<uint32_t>(node[j]);
        const size_t l = kTop - (ch >> 13);
        // Both codes and a mask, not a branch on which: literals and matches alternate at will.
        const uint64_t match = (l + 253) | (ch & 8191) << 16;
        const uint64_t isLiteral = uint64_t{0} - (l == 1);
        node[top--] = match ^ ((match ^ data[j - 1]) & isLiteral);
        j -= l;
    }
    const size_t codes = len - top;
    sym_.resize(codes);
    dist_.resize(codes);
    for (size_t n = 0; n < codes; ++n) {
        const uint32_t code = static_cast<uint32_t>(node[top + 1 + n]);
        sym_[n] = static_cast<uint16_t>(code);
        dist_[n] = static_cast<uint16_t>(code >> 16);
    }
}

void Lh5SegmentCoder::countBlock(Block& blk) const {
    std::memset(blk.freqC, 0, sizeof blk.freqC);
    std::memset(blk.freqP, 0, sizeof blk.freqP);
    countCodes(sym_.data() + blk.begin, dist_.data() + blk.begin, blk.end - blk.begin, blk.freqC, blk.freqP);
    blk.cost = blockBits(blk.freqC, blk.freqP);
}

void Lh5SegmentCoder::splitBlocks() {
    const size_t n = sym_.size();
    blocks_.clear();
    for (size_t b = 0; b < n; b += kChunkCodes) {
        size_t e = std::min(n, b + kChunkCodes);
        if (n - e < kChunkCodes / 2) e = n;  // no short chunk at the end
        blocks_.emplace_back();
        Block& blk = blocks_.back();
        blk.begin = b;
        blk.end = e;
        std::memset(blk.freqC, 0, sizeof blk.freqC);
        std::memset(blk.freqP, 0, sizeof blk.freqP);
        countCodes(sym_.data() + b, dist_.data() + b, e - b, blk.freqC, blk.freqP);
        blk.cost = estimatedBits(blk.freqC, blk.freqP);
        if (e == n) break;
    }
    // Merge neighbours while that saves bits, the largest saving first.
    auto mergedCost = [&](size_t i, uint64_t* cost) {
        const Block& a = blocks_[i];
        const Block& b = blocks_[i + 1];
        if (b.end - a.begin > 65535) return false;
        uint32_t fc[kNC], fp[kNP];
        for (int s = 0; s < kNC; ++s) fc[s] = a.freqC[s] + b.freqC[s];
        for (int s = 0; s < kNP; ++s) fp[s] = a.freqP[s] + b.freqP[s];
        *cost = estimatedBits(fc, fp);
        return true;
    };
    std::vector<int64_t> gain(blocks_.size(), INT64_MIN);
    std::vector<uint64_t> joined(blocks_.size(), 0);
    auto refresh = [&](size_t i) {
        uint64_t c;
        if (i + 1 < blocks_.size() && mergedCost(i, &c)) {
            joined[i] = c;
            gain[i] = static_cast<int64_t>(blocks_[i].cost + blocks_[i + 1].cost) - static_cast<int64_t>(c);
        } else {
            gain[i] = INT64_MIN;
        }
    };
    for (size_t i = 0; i + 1 < blocks_.size(); ++i) refresh(i);
    while (blocks_.size() > 1) {
        size_t best = 0;
        for (size_t i = 1; i + 1 < blocks_.size(); ++i)
            if (gain[i] > gain[best]) best = i;
        if (gain[best] <= 0) break;
        Block& a = blocks_[best];
        const Block& b = blocks_[best + 1];
        for (int s = 0; s < kNC; ++s) a.freqC[s] += b.freqC[s];
        for (int s = 0; s < kNP; ++s) a.freqP[s] += b.freqP[s];
        a.end = b.end;
        a.cost = joined[best];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        gain.erase(gain.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        refresh(best);
        if (best > 0) refresh(best - 1);
    }
}

void Lh5SegmentCoder::writeBlock(const Block& b, const Tables& t, BitWriter& out) const {
    out.put(static_cast<uint32_t>(b.end - b.begin), 16);
    writeTables(t, out);
    // A code and, for a match, its position code and extra bits in one put. The extra bits
    // are the distance below its top bit: pc holds the position code shifted up with that
    // bit, so an exclusive or with the distance gives both. A literal's distance is 0 and
    // takes a row past 16, which adds nothing. Codes of unused lengths (one-symbol tables) are 0.
    uint32_t cc[kNC];
    uint8_t lc[kNC];
    for (int s = 0; s < kNC; ++s) {
        lc[s] = t.lenC[s];
        cc[s] = t.lenC[s] ? t.codeC[s] : 0;
    }
    uint32_t pc[32] = {0};
    uint8_t pl[32] = {0};
    for (int ps = 0; ps < kNP; ++ps) {
        const unsigned extra = ps >= 2 ? ps - 1 : 0;
        const uint32_t code = t.lenP[ps] ? t.codeP[ps] : 0;
        pc[ps] = (code << extra) ^ (ps >= 1 ? 1u << (ps - 1) : 0);
        pl[ps] = static_cast<uint8_t>(t.lenP[ps] + extra);
    }
    const uint16_t* const sym = sym_.data() + b.begin;
    const uint16_t* const dist = dist_.data() + b.begin;
    out.putMany(b.end - b.begin, [&](size_t i) {
        const unsigned s = sym[i];
        const uint32_t v = dist[i];
        const unsigned ps = static_cast<unsigned>(63 ^ __builtin_clzll(uint64_t{v} << 1 | 1));
        const unsigned row = (ps | (s < 256 ? 16 : 0)) & 31;
        const unsigned n = pl[row];
        return BitWriter::Field{uint64_t{cc[s]} << n | (pc[row] ^ v), lc[s] + n};
    });
}

namespace {

uint64_t tableBits(const Tables& t) {
    BitCounter bc;
    writeTables(t, bc);
    return bc.bits;
}

// A block's bits but its tables: the count of codes and the codes.
uint64_t dataBits(const Tables& t, const uint32_t* freqC, const uint32_t* freqP) {
    uint64_t bits = 16;
    for (int i = 0; i < kNC; ++i) bits += static_cast<uint64_t>(freqC[i]) * t.lenC[i];
    for (int i = 0; i < kNP; ++i) bits += static_cast<uint64_t>(freqP[i]) * (t.lenP[i] + (i >= 2 ? i - 1 : 0));
    return bits;
}

// The zero bits that pad a stream of `bits` bits to a whole byte.
inline unsigned padOf(uint64_t bits) { return static_cast<unsigned>(-bits & 7); }

// Picks among the equal encodings of t's tables the shortest one after which the stream
// (otherBits, everything but the tables, plus the tables) is padded with at least minPad and
// at most maxPad zero bits; false when no choice gets there.
bool chooseEncoding(Tables& t, uint64_t otherBits, unsigned minPad, unsigned maxPad) {
    auto wanted = [&](uint64_t bits) {
        const unsigned pad = padOf(bits);
        return pad >= minPad && pad <= maxPad;
    };
    if (t.nC == 0) {
        // The temp table goes unread before a one-symbol c table: any complete table will
        // do, and zeros after two 1-bit lengths move the end freely.
        if (wanted(otherBits + tableBits(t))) return true;
        const int maxExtraP = t.nP > 0 ? std::min(kNP - t.nP, 7) : 0;
        std::memset(t.lenT, 0, sizeof t.lenT);
        t.lenT[0] = t.lenT[1] = 1;
        t.nT = 2;
        for (int extraT = 0; extraT <= kNT - 2; ++extraT) {
            t.extraT = extraT;
            for (int extraP = 0; extraP <= maxExtraP; ++extraP) {
                t.extraP = extraP;
                if (wanted(otherBits + tableBits(t))) return true;
            }
        }
        t.nT = 0;
        t.extraT = t.extraP = 0;
        return false;
    }
    const bool tempExplicit = t.nT > 0;
    const int maxPrefix = tempExplicit && t.lenT[0] > 0 ? std::min(prefixRoom(t), 8) : 0;
    const int maxExtraT = tempExplicit ? std::min(kNT - t.nT, 7) : 0;
    const int maxExtraP = t.nP > 0 ? std::min(kNP - t.nP, 7) : 0;
    // The tables as built are the shortest encoding: where they end as wanted, the search
    // below would find them first.
    t.prefixZeros = 0;
    t.extraT = 0;
    t.skipT = -1;
    t.extraP = 0;
    foldRuns(t, nullptr);
    const uint64_t noPrefix = tableBits(t);
    if (wanted(otherBits + noPrefix)) return true;
    uint64_t best = UINT64_MAX;
    int bestPrefix = 0, bestExtraT = 0, bestSkip = -1, bestExtraP = 0;
    // A zero written ahead of a run leaves the run in the same form, one shorter (prefixRoom
    // counts only such zeros): each costs a temp 0 and nothing else.
    // The last temp length is never 0, so added zeros never lengthen the skip. Every added
    // zero, and every zero the skip leaves, is a 3-bit length.
    const int longest = tempExplicit ? longestSkip(t) : 0;
    for (int prefix = 0; prefix <= maxPrefix; ++prefix) {
        const uint64_t base = noPrefix + static_cast<uint64_t>(prefix) * t.lenT[0];
        for (int extraT = 0; extraT <= maxExtraT; ++extraT) {
            const uint64_t withT = base + 3u * static_cast<unsigned>(extraT);
            for (int skip = longest; skip >= 0; --skip) {
                for (int extraP = 0; extraP <= maxExtraP; ++extraP) {
                    const uint64_t bits = withT + 3u * static_cast<unsigned>(longest - skip) +
                                          3u * static_cast<unsigned>(extraP) + otherBits;
                    if (bits < best && wanted(bits)) {
                        best = bits;
                        bestPrefix = prefix;
                        bestExtraT = extraT;
                        bestSkip = skip;
                        bestExtraP = extraP;
                    }
                }
            }
        }
    }
    t.prefixZeros = bestPrefix;
    foldRuns(t, nullptr);
    t.extraT = bestExtraT;
    t.skipT = bestSkip;
    t.extraP = bestExtraP;
    return best != UINT64_MAX;
}


}  // namespace

bool Lh5SegmentCoder::encode(const uint8_t* data, size_t dictLen, size_t len, bool lastSegment,
                             BitWriter& out) {
    if (len == 0) return true;
    dictLen = std::min(dictLen, kWindow);
    const uint8_t* buf = data - dictLen;
    findMatches(buf, dictLen, dictLen + len);
    // First prices from a greedy parse, then optimal parses, each priced by the one before.
    uint32_t fc[kNC] = {0}, fp[kNP] = {0};
    greedyCounts(data, len, fc, fp);
    for (int pass = 0; pass < std::max(1, params_.passes); ++pass) {
        if (pass > 0) {
            std::memset(fc, 0, sizeof fc);
            std::memset(fp, 0, sizeof fp);
            countCodes(sym_.data(), dist_.data(), sym_.size(), fc, fp);
        }
        priceFromCounts(fc, fp);
        parse(buf, dictLen, len);
    }
    splitBlocks();
    return writeBlocks(lastSegment, out);
}

bool Lh5SegmentCoder::encodeLiterals(const uint8_t* data, size_t len, bool lastSegment, BitWriter& out) {
    if (len == 0) return true;
    sym_.assign(data, data + len);
    dist_.assign(len, 0);
    blocks_.clear();
    const size_t count = (len + 65534) / 65535;
    for (size_t b = 0; b < count; ++b) {
        blocks_.emplace_back();
        Block& blk = blocks_.back();
        blk.begin = len * b / count;
        blk.end = len * (b + 1) / count;
        std::memset(blk.freqC, 0, sizeof blk.freqC);
        std::memset(blk.freqP, 0, sizeof blk.freqP);
        for (size_t i = blk.begin; i < blk.end; ++i) ++blk.freqC[sym_[i]];
        blk.cost = blockBits(blk.freqC, blk.freqP);
    }
    return writeBlocks(lastSegment, out);
}

namespace {

// log2(1 + (k + 1) / 256) rounded up: no smaller than log2 of any number whose mantissa
// starts with the eight bits k.
struct Log2Above {
    float t[256];
    Log2Above() {
        for (int k = 0; k < 256; ++k) t[k] = std::nextafter(static_cast<float>(std::log2(1.0 + (k + 1) / 256.0)), 1.0f);
    }
    double of(uint32_t f) const {  // f > 0
        const int e = 31 - __builtin_clz(f);
        return e + t[(f << (31 - e) >> 23) & 0xFF];
    }
};

// No more bits than any code for the bytes counted in freq can take: n·log2 n − Σ f·log2 f,
// with every log2 f taken from above.
double EntropyBitsBelow(const uint32_t* freq, int n, uint64_t total) {
    static const Log2Above log2Above;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        if (freq[i]) sum += freq[i] * log2Above.of(freq[i]);
    return static_cast<double>(total) * std::log2(static_cast<double>(total)) - sum;
}

}  // namespace

bool Lh5SegmentCoder::LooksIncompressible(const uint8_t* data, size_t len) {
    if (len < 1024) return false;
    // Literal cost with the byte statistics alone, from 8 bytes of every 16, or of more for
    // a long segment: some 8 KiB tell them as well as all, and a code fitted to fewer bytes
    // errs towards compressible. Where in its stride each sample is taken varies, so that
    // records of a fixed size are not seen through one of their fields. Four counts per
    // byte value, so that counting one byte need not wait for the last.
    size_t stride = 16;
    while (stride * 1024 < len) stride *= 2;
    uint32_t part[4][256] = {};
    size_t sampled = 0;
    for (size_t k = 0; (k + 1) * stride <= len; ++k) {
        const size_t at = k * stride + ((static_cast<uint32_t>(k) * 2654435761u >> 24) & (stride / 8 - 1)) * 8;
        uint64_t v;
        std::memcpy(&v, data + at, 8);
        ++part[0][v & 0xFF];
        ++part[1][(v >> 8) & 0xFF];
        ++part[2][(v >> 16) & 0xFF];
        ++part[3][(v >> 24) & 0xFF];
        ++part[0][(v >> 32) & 0xFF];
        ++part[1][(v >> 40) & 0xFF];
        ++part[2][(v >> 48) & 0xFF];
        ++part[3][v >> 56];
        sampled += 8;
    }
    uint32_t freq[256];
    for (int b = 0; b < 256; ++b) freq[b] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
    // The code is built only when the entropy leaves room for it to come under 98.5 %: no
    // code takes fewer bits than the entropy.
    const uint64_t limit = static_cast<uint64_t>(sampled) * 8 * 985;
    if (EntropyBitsBelow(freq, 256, sampled) * 1000 < static_cast<double>(limit) + 1000) {
        uint8_t lengths[256];
        BuildCodeLengths(freq, 256, 16, lengths);
        uint64_t bits = 0;
        for (int i = 0; i < 256; ++i) bits += static_cast<uint64_t>(freq[i]) * lengths[i];
        if (bits * 1000 < limit) return false;
    }
    // ...and hardly a repeat of four bytes within the window, looked for in the last 8 KiB
    // (the window before it primes the table): a sample is enough to tell. Only every fourth
    // position goes into the table, which finds every repeat of seven bytes or more at far
    // less cost; each find stands for the four positions.
    constexpr int kBits = 11;
    constexpr size_t kSample = 8 * 1024;
    // Each hash keeps the last position and its four bytes, so a repeat is told without
    // going back to the data.
    int32_t last[1 << kBits];
    uint32_t lastBytes[1 << kBits];
    std::fill(last, last + (1 << kBits), INT32_MIN / 2);  // farther back than any window
    std::fill(lastBytes, lastBytes + (1 << kBits), 0u);
    const size_t probeFrom = len > kSample ? (len - kSample) & ~size_t{3} : 0;
    const size_t from = probeFrom > kWindow ? probeFrom - kWindow : 0;
    auto hashOf = [](uint32_t word) { return (word * 2654435761u) >> (32 - kBits); };
    for (size_t p = from; p < probeFrom; p += 4) {
        uint32_t word;
        std::memcpy(&word, data + p, 4);
        const uint32_t h = hashOf(word);
        last[h] = static_cast<int32_t>(p);
        lastBytes[h] = word;
    }
    size_t repeated = 0;
    auto found = [&](size_t p, uint32_t h) {
        if (static_cast<int64_t>(p) - last[h] > static_cast<int64_t>(kWindow)) return false;
        repeated += 16;
        return repeated * 64 > len - probeFrom;
    };
    size_t p = probeFrom;
    // Four positions from one load; the bytes are compared first, and on data that does not
    // repeat they differ, so a step takes one branch.
    for (; p + 8 <= len; p += 4) {
        uint64_t v;
        std::memcpy(&v, data + p, 8);
        const auto w0 = static_cast<uint32_t>(v), w1 = static_cast<uint32_t>(v >> 8),
                   w2 = static_cast<uint32_t>(v >> 16), w3 = static_cast<uint32_t>(v >> 24);
        const uint32_t h0 = hashOf(w0), h1 = hashOf(w1), h2 = hashOf(w2), h3 = hashOf(w3);
        if (lastBytes[h0] == w0 && found(p, h0)) return false;
        last[h0] = static_cast<int32_t>(p);
        lastBytes[h0] = w0;
        if ((lastBytes[h1] == w1) | (lastBytes[h2] == w2) | (lastBytes[h3] == w3)) {
            if (lastBytes[h1] == w1 && found(p + 1, h1)) return false;
            if (lastBytes[h2] == w2 && found(p + 2, h2)) return false;
            if (lastBytes[h3] == w3 && found(p + 3, h3)) return false;
        }
    }
    for (; p + 4 <= len; ++p) {
        uint32_t word;
        std::memcpy(&word, data + p, 4);
        const uint32_t h = hashOf(word);
        if (lastBytes[h] == word && found(p, h)) return false;
        if ((p & 3) == 0) {
            last[h] = static_cast<int32_t>(p);
            lastBytes[h] = word;
        }
    }
    return true;
}

// Some readers peek min(longest code of the table, 10) bits for every symbol they decode,
// and fail when the peek passes the end of the data. Returns how many zero bits of padding the
// block's last symbols need for that (at most 0 when none), and which symbol needs the most.
int Lh5SegmentCoder::tailNeed(const Lh5Tables& t, const Block& b, TailSymbol* worst) const {
    int maxC = 0, maxP = 0;
    for (int i = 0; i < kNC; ++i) maxC = std::max<int>(maxC, t.lenC[i]);
    for (int i = 0; i < kNP; ++i) maxP = std::max<int>(maxP, t.lenP[i]);
    const int peekC = t.nC > 0 ? std::min(maxC, 10) : 0;
    const int peekP = t.nP > 0 ? std::min(maxP, 10) : 0;
    int need = INT32_MIN, tail = 0;
    auto look = [&](int peek, bool inC, int sym) {
        if (peek - tail > need) {
            need = peek - tail;
            worst->inC = inC;
            worst->sym = sym;
        }
    };
    for (size_t i = b.end; i > b.begin && tail < 10;) {
        --i;
        const int s = sym_[i];
        if (s >= 256) {
            const int ps = positionSymbol(dist_[i]);
            tail += (ps >= 2 ? ps - 1 : 0) + t.lenP[ps];
            look(peekP, false, ps);
        }
        tail += t.lenC[s];
        look(peekC, true, s);
    }
    return need;
}

bool Lh5SegmentCoder::writeBlocks(bool lastSegment, BitWriter& out) {
    Tables t, prevT;
    // The size of the last block with its tables as they come, which stay in t while fresh:
    // the first try below, when they need not be forced.
    bool fresh = false;
    uint64_t freshBits = 0;
    auto lastBits = [&]() {
        if (!fresh) {
            const Block& b = blocks_.back();
            buildTables(b.freqC, b.freqP, false, true, t);
            freshBits = tableBits(t) + dataBits(t, b.freqC, b.freqP);
            fresh = true;
        }
        return freshBits;
    };
    // The member's last block must not be tiny (see kMinTail): fold it into the one before,
    // or, when it stands alone, give it real tables.
    if (lastSegment && blocks_.size() > 1 && lastBits() < 256 &&
        blocks_.back().end - blocks_[blocks_.size() - 2].begin <= 65535) {
        fresh = false;
        Block& a = blocks_[blocks_.size() - 2];
        const Block& b = blocks_.back();
        for (int s = 0; s < kNC; ++s) a.freqC[s] += b.freqC[s];
        for (int s = 0; s < kNP; ++s) a.freqP[s] += b.freqP[s];
        a.end = b.end;
        blocks_.pop_back();
    }
    // The blocks before the last two stay as they are whatever happens below: written now,
    // each with its tables built once. The one before the last keeps its tables in prevT.
    const size_t early = blocks_.size() > 2 ? blocks_.size() - 2 : 0;
    for (size_t i = 0; i < early; ++i) {
        Tables d;
        buildTables(blocks_[i].freqC, blocks_[i].freqP, false, true, d);
        writeBlock(blocks_[i], d, out);
    }
    // The last block's tables decide where the segment ends: on a byte edge, so that the
    // segments of a member join as bytes whatever thread coded them, or, at the member's end,
    // with the spare bits its last symbols need (see tailNeed) and fewer than eight.
    auto align = [&]() {
        uint64_t before = out.bitCount();
        for (size_t i = early; i + 1 < blocks_.size(); ++i) {
            buildTables(blocks_[i].freqC, blocks_[i].freqP, false, true, prevT);
            before += tableBits(prevT) + dataBits(prevT, blocks_[i].freqC, blocks_[i].freqP);
        }
        const Block& b = blocks_.back();
        for (bool force : {lastSegment && lastBits() < 256, true}) {
            // Where the last symbols are too short for the peek, their codes are made longer:
            // the tables are built as if those symbols were rarer.
            uint32_t fc[kNC], fp[kNP];
            std::memcpy(fc, b.freqC, sizeof fc);
            std::memcpy(fp, b.freqP, sizeof fp);
            int need = 0;
            for (int attempt = 0;; ++attempt) {
                if (!fresh || force || attempt > 0) buildTables(fc, fp, force, true, t, attempt == 0);
                fresh = false;
                if (!lastSegment) break;
                TailSymbol worst;
                need = tailNeed(t, b, &worst);
                uint32_t& f = worst.inC ? fc[worst.sym] : fp[worst.sym];
                if (need <= 7 || attempt == 32 || f <= 1) break;
                f /= 2;
            }
            if (need > 7) continue;
            const unsigned minPad = need > 0 ? static_cast<unsigned>(need) : 0;
            if (chooseEncoding(t, before + dataBits(t, b.freqC, b.freqP), minPad, lastSegment ? 7 : 0)) return true;
        }
        return false;
    };
    bool ok = align();
    if (!ok) {
        // Other tables for the last block: its first code moved into the block before, or,
        // when it stands alone, the block cut in two.
        const std::vector<Block> original = blocks_;
        for (size_t shift = 1; shift <= 64 && !ok; ++shift) {
            blocks_ = original;
            if (blocks_.size() == 1) {
                const size_t n = blocks_[0].end - blocks_[0].begin;
                if (n < 128 + 2 * shift) break;
                blocks_.push_back(blocks_[0]);
                blocks_[0].end = blocks_[1].begin = blocks_[0].begin + n / 2 + shift;
            } else {
                Block& a = blocks_[blocks_.size() - 2];
                if (blocks_.back().end - blocks_.back().begin <= shift + 64 || a.end - a.begin + shift > 65535) break;
                a.end = blocks_.back().begin += shift;
            }
            for (size_t k = blocks_.size() - 2; k < blocks_.size(); ++k) countBlock(blocks_[k]);
            fresh = false;
            ok = align();
        }
        if (!ok) {
            blocks_ = original;
            fresh = false;
            align();
        }
    }
    // At most one block between the early ones and the last.
    for (size_t i = early; i + 1 < blocks_.size(); ++i) writeBlock(blocks_[i], prevT, out);
    const Block& b = blocks_.back();
    writeBlock(b, t, out);
    if (lastSegment) out.flushByte();
    return ok;
}

Lh5Encoder::Lh5Encoder(ByteSink& sink, const Lh5Params& params) : sink_(sink), coder_(params) {}

bool Lh5Encoder::drain() {
    std::vector<uint8_t>& bytes = bits_.bytes();
    if (!bytes.empty()) {
        if (!sink_.write(bytes.data(), bytes.size())) ok_ = false;
        written_ += bytes.size();
        bytes.clear();
    }
    return ok_;
}

bool Lh5Encoder::codeSegment(size_t len, bool last) {
    if (!coder_.encode(buf_.data() + history_, history_, len, last, bits_)) endsWell_ = false;
    // Keep the window's worth of history in front of what is still pending.
    const size_t end = history_ + len;
    const size_t keep = std::min(end, Lh5SegmentCoder::kWindow);
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(end - keep));
    history_ = keep;
    return drain();
}

bool Lh5Encoder::write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (ok_ && size > 0) {
        const size_t limit = Lh5SegmentCoder::kSegmentSize + Lh5SegmentCoder::kMinTail;
        const size_t room = limit + 1 - (buf_.size() - history_);
        const size_t take = std::min(size, room);
        buf_.insert(buf_.end(), p, p + take);
        p += take;
        size -= take;
        // More than a segment plus the tail is pending: the first segment is not the last.
        if (buf_.size() - history_ > limit) codeSegment(Lh5SegmentCoder::kSegmentSize, false);
    }
    return ok_;
}

bool Lh5Encoder::finish() {
    if (!ok_) return false;
    if (buf_.size() > history_) codeSegment(buf_.size() - history_, true);
    return drain();
}

}  // namespace unlha
