/*
 * Decodes a whole stream in memory, block by block, with lambdas that share one bit position. Each
 * block gives a 16-bit count of codes, then a temporary table that decodes the lengths of the c
 * table, then the position table, and after these the codes themselves. The output vector doubles
 * as the window that matches copy from. The first broken rule sets the error text and returns
 * false, leaving what was decoded so far in the output; the rules about the end of the data are
 * checked after the last block.
 */
#pragma once
// A small -lh5- decoder for the tests, written from the format description. It also checks
// what the stricter readers insist on: complete codes of at most 16 bits, no block of size 0,
// no match reaching before the start, the last block starting at least 64 bits before the
// end, no bytes left over after the last code, and room at the end for the peek of every
// symbol: a reader looks at min(longest code of the table, 10) bits before it decodes one, and
// fails when they pass the end of the data.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lh5test {

inline bool Decode(const std::vector<uint8_t>& in, size_t originalSize, std::vector<uint8_t>& out,
                   std::string& error) {
    size_t bit = 0;
    const size_t totalBits = in.size() * 8;
    bool over = false;
    // Reads n bits, highest first. Past the end it supplies zeros and sets over, so callers can go
    // on and the error is reported later; bit never exceeds totalBits.
    auto get = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (bit >= totalBits) {
                over = true;
                v <<= 1;
                continue;
            }
            v = (v << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1);
            ++bit;
        }
        return v;
    };
    struct Table {
        std::vector<uint8_t> len;
        int single = -1;
        int peek = 0;  // min(longest code, 10)
    };
    // Complete means the codes fill the 16-bit space exactly: lengths 1, 2 and 2 add 32768 + 16384
    // + 16384 = 65536. A table with no lengths at all passes, but decodeSym finds no symbol in it.
    auto check = [&](const Table& t) -> bool {
        if (t.single >= 0) return true;
        uint64_t sum = 0;
        int used = 0;
        for (uint8_t l : t.len) {
            if (!l) continue;
            if (l > 16) return error = "code longer than 16 bits", false;
            sum += uint64_t(1) << (16 - l);
            ++used;
        }
        if (used == 1) return error = "one symbol with a real length", false;
        if (used >= 2 && sum != 65536) return error = "incomplete code", false;
        return true;
    };
    auto setPeek = [](Table& t) {
        int longest = 0;
        for (uint8_t l : t.len) longest = std::max<int>(longest, l);
        t.peek = std::min(longest, 10);
    };
    bool peekPastEnd = false;
    // A single-symbol table uses no bits. Otherwise the code grows bit by bit until it falls in
    // the range of its length; -1 means no code matched. The tables have been through check, so no
    // length overruns count.
    auto decodeSym = [&](const Table& t) -> int {
        if (t.single >= 0) return t.single;
        // Only noted here, as the code itself may still fit: with 6 bits left and a peek of 10, a
        // 4-bit code decodes but the stream is refused at the end.
        if (bit + static_cast<size_t>(t.peek) > totalBits) peekPastEnd = true;
        uint32_t code = 0;
        for (int len = 1; len <= 16; ++len) {
            code = (code << 1) | get(1);
            // canonical: walk the codes of this length
            uint32_t first = 0;
            int count[17] = {0};
            for (uint8_t l : t.len) ++count[l];
            count[0] = 0;
            uint32_t c = 0;
            for (int L = 1; L <= len; ++L) {
                c = (c + count[L - 1]) << 1;
                if (L == len) first = c;
            }
            if (code >= first && code < first + static_cast<uint32_t>(count[len])) {
                uint32_t k = code - first;
                for (size_t s = 0; s < t.len.size(); ++s)
                    if (t.len[s] == len && k-- == 0) return static_cast<int>(s);
            }
        }
        return -1;
    };
    // Lengths 0 to 6 take three bits; from 7 on, each further 1 bit adds one until a 0 bit, so 111
    // 0 is 7 and 111 110 is 9.
    auto readLen = [&]() {
        int l = static_cast<int>(get(3));
        if (l == 7)
            while (get(1) == 1 && !over) ++l;
        return l;
    };
    auto readPt = [&](int nsym, int nbits, bool skip, Table& t) -> bool {
        t.len.assign(nsym, 0);
        t.single = -1;
        int n = static_cast<int>(get(nbits));
        // A count of 0 means that one symbol, named by the next nbits, stands for every code of
        // the table.
        if (n == 0) {
            t.single = static_cast<int>(get(nbits));
            return t.single < nsym || (error = "bad single symbol", false);
        }
        if (n > nsym) return error = "table count too large", false;
        for (int i = 0; i < n;) {
            t.len[i++] = static_cast<uint8_t>(readLen());
            // In the temporary table, two bits after the third length tell how many of the next
            // lengths (0 to 3) stay zero.
            if (skip && i == 3) {
                int k = static_cast<int>(get(2));
                if (k > n - 3) return error = "zero skip past the count", false;
                i += k;
            }
        }
        setPeek(t);
        return check(t);
    };
    out.clear();
    size_t lastBlockStart = 0;
    while (out.size() < originalSize) {
        lastBlockStart = bit;
        uint32_t codes = get(16);
        if (codes == 0) return error = "block of size 0", false;
        Table pt, c, p;
        if (!readPt(19, 5, true, pt)) return false;
        c.len.assign(510, 0);
        int n = static_cast<int>(get(9));
        if (n == 0) {
            c.single = static_cast<int>(get(9));
        } else {
            if (n > 510) return error = "c count too large", false;
            for (int i = 0; i < n;) {
                int s = decodeSym(pt);
                if (s < 0) return error = "bad temp code", false;
                // Symbols 0 to 2 are runs of zero lengths: 1, 3 to 18, or 20 to 531. The others
                // stand for a length two less, so 18 gives 16.
                int z = s == 0 ? 1 : s == 1 ? 3 + static_cast<int>(get(4)) : s == 2 ? 20 + static_cast<int>(get(9)) : 0;
                if (s <= 2) {
                    if (i + z > n) return error = "zero run past the count", false;
                    i += z;
                } else {
                    c.len[i++] = static_cast<uint8_t>(s - 2);
                }
            }
            if (!check(c)) return false;
            setPeek(c);
        }
        if (!readPt(14, 4, false, p)) return false;
        for (uint32_t k = 0; k < codes; ++k) {
            if (out.size() >= originalSize) return error = "codes after the end of the data", false;
            int s = decodeSym(c);
            if (s < 0) return error = "bad c code", false;
            if (s < 256) {
                out.push_back(static_cast<uint8_t>(s));
                continue;
            }
            // Symbols 256 to 509 are match lengths 3 to 256.
            size_t len = static_cast<size_t>(s - 253);
            int ps = decodeSym(p);
            if (ps < 0) return error = "bad position code", false;
            // The position symbol gives the number of bits in v: 3 reads two more bits for 4 to 7,
            // a distance of 5 to 8. The largest, 13, reaches 8192.
            uint32_t v = ps < 2 ? static_cast<uint32_t>(ps) : (1u << (ps - 1)) + get(ps - 1);
            size_t dist = v + 1;
            if (dist > out.size()) return error = "match before the start", false;
            if (out.size() + len > originalSize) return error = "match past the end", false;
            // Copied byte by byte because a match may overlap its own output: distance 1 repeats
            // the last byte len times.
            for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        }
        if (over) return error = "ran out of data", false;
    }
    if (over) return error = "ran out of data", false;
    // Up to 7 bits of padding are allowed. An originalSize of 0 never passes: any input byte fails
    // here, and empty input fails the 64-bit rule below.
    if (totalBits - bit >= 8) return error = "bytes left after the last code", false;
    if (peekPastEnd) return error = "a symbol's peek passes the end of the data", false;
    if (totalBits - lastBlockStart < 64) return error = "last block starts under 64 bits before the end", false;
    return true;
}

}  // namespace lh5test
