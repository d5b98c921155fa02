#include "archiver/Huffman.h"

#include <algorithm>

namespace unlha {

namespace {
constexpr int kMaxSymbols = 512;
}  // namespace

void BuildCodeLengths(const uint32_t* freq, int n, int maxLen, uint8_t* lengths) {
    // Symbols sorted by frequency, ties by symbol, as one key each.
    uint64_t keys[kMaxSymbols];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        lengths[i] = 0;
        if (freq[i]) keys[m++] = (static_cast<uint64_t>(freq[i]) << 16) | static_cast<uint64_t>(i);
    }
    if (m == 0) return;
    if (m == 1) {
        lengths[keys[0] & 0xFFFF] = 1;
        return;
    }
    std::sort(keys, keys + m);

    // Two-queue construction: leaves in frequency order, internal nodes in the order made.
    uint64_t weight[2 * kMaxSymbols];
    int parent[2 * kMaxSymbols];
    for (int i = 0; i < m; ++i) weight[i] = keys[i] >> 16;
    int leaf = 0, node = m, made = m;
    auto takeSmallest = [&]() {
        if (leaf < m && (node >= made || weight[leaf] <= weight[node])) return leaf++;
        return node++;
    };
    while (made < 2 * m - 1) {
        int a = takeSmallest();
        int b = takeSmallest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    int depth[2 * kMaxSymbols];
    depth[2 * m - 2] = 0;
    int count[kMaxSymbols + 1] = {0};
    int longest = 0;
    for (int i = 2 * m - 3; i >= 0; --i) {
        depth[i] = depth[parent[i]] + 1;
        if (i < m) {
            ++count[depth[i]];
            longest = std::max(longest, depth[i]);
        }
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
        lengths[keys[k] & 0xFFFF] = static_cast<uint8_t>(len);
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
    for (int i = 0; i < n; ++i)
        if (lengths[i]) codes[i] = static_cast<uint16_t>(next[lengths[i]]++);
}

}  // namespace unlha
