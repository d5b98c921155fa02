#include "archiver/Huffman.h"

#include <algorithm>
#include <cstring>

namespace unlha {

namespace {
constexpr int kMaxSymbols = 512;
}  // namespace

void BuildCodeLengths(const uint32_t* freq, int n, int maxLen, uint8_t* lengths) {
    // Symbols sorted by frequency, ties by symbol, as one key each.
    uint64_t keys[kMaxSymbols], spare[kMaxSymbols];
    int m = 0;
    uint32_t all = 0;
    std::memset(lengths, 0, static_cast<size_t>(n));
    // Written always, kept when used: whether a symbol is used follows the data.
    VisitUsedGroups(freq, n, [&](int i) {
        keys[m] = (static_cast<uint64_t>(freq[i]) << 16) | static_cast<uint64_t>(i);
        m += freq[i] != 0;
        all |= freq[i];
    });
    if (m == 0) return;
    if (m == 1) {
        lengths[keys[0] & 0xFFFF] = 1;
        return;
    }
    uint64_t* sorted = keys;
    if (m <= 32) {
        std::sort(keys, keys + m);
    } else {
        // The keys are in symbol order already, so a stable sort by frequency alone, a byte
        // at a time from the lowest, gives the same order without the comparisons.
        uint64_t* other = spare;
        for (unsigned shift = 16; shift < 48 && (all >> (shift - 16)) != 0; shift += 8) {
            int count[256] = {0};
            for (int i = 0; i < m; ++i) ++count[(sorted[i] >> shift) & 0xFF];
            int at = 0;
            for (int d = 0; d < 256; ++d) {
                const int c = count[d];
                count[d] = at;
                at += c;
            }
            for (int i = 0; i < m; ++i) other[count[(sorted[i] >> shift) & 0xFF]++] = sorted[i];
            std::swap(sorted, other);
        }
    }

    // Two-queue construction: leaves in frequency order, internal nodes in the order made.
    // Each queue ends in a weight no real one reaches, so a pick is one comparison.
    uint64_t leafWeight[kMaxSymbols + 1], nodeWeight[kMaxSymbols];
    int parent[2 * kMaxSymbols];
    for (int i = 0; i < m; ++i) leafWeight[i] = sorted[i] >> 16;
    leafWeight[m] = UINT64_MAX;
    int leaf = 0, node = 0;
    auto takeSmallest = [&](uint64_t* w) {
        // Of equal weights the leaf goes first.
        const bool isLeaf = leafWeight[leaf] <= nodeWeight[node];
        const int taken = isLeaf ? leaf : m + node;
        *w = isLeaf ? leafWeight[leaf] : nodeWeight[node];
        leaf += isLeaf;
        node += !isLeaf;
        return taken;
    };
    for (int made = 0; made < m - 1; ++made) {
        nodeWeight[made] = UINT64_MAX;
        uint64_t wa, wb;
        const int a = takeSmallest(&wa);
        const int b = takeSmallest(&wb);
        nodeWeight[made] = wa + wb;
        parent[a] = parent[b] = m + made;
    }
    int depth[2 * kMaxSymbols];
    depth[2 * m - 2] = 0;
    int count[kMaxSymbols + 1];  // no depth reaches m
    std::memset(count, 0, sizeof(int) * static_cast<size_t>(m + 1));
    int longest = 0;
    for (int i = 2 * m - 3; i >= m; --i) depth[i] = depth[parent[i]] + 1;
    for (int i = m - 1; i >= 0; --i) {
        const int d = depth[parent[i]] + 1;
        ++count[d];
        longest = std::max(longest, d);
    }
    // Fold lengths above the limit back while keeping the code complete: two leaves at the
    // deepest level become one a level up plus one moved under a shallower leaf.
    for (int i = longest; i > maxLen; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // The most frequent symbols take the shortest lengths.
    int len = 1;
    for (int k = m - 1; k >= 0; --k) {
        while (count[len] == 0) ++len;
        lengths[sorted[k] & 0xFFFF] = static_cast<uint8_t>(len);
        --count[len];
    }
}

void BuildCanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
    int count[17] = {0};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    uint32_t next[18] = {0};
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    // No test for unused symbols: whether a symbol is used follows the data.
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        codes[i] = static_cast<uint16_t>(next[len]);
        next[len] += len != 0;
    }
}

}  // namespace unlha
