#pragma once
// Code lengths and canonical codes shared by the three tables of a -lh5- block.

#include <cstdint>

namespace unlha {

// Huffman code lengths for freq, none longer than maxLen. Unused symbols get 0.
// With two or more used symbols the code is complete. n is at most 512.
void BuildCodeLengths(const uint32_t* freq, int n, int maxLen, uint8_t* lengths);

// Calls visit(i) for every symbol of each group of four of which any is used, and for the
// last n % 4: unused symbols come in long runs, skipped a group at a time, while a test per
// symbol would follow the data. visit must take unused symbols too.
template <class Visit>
inline void VisitUsedGroups(const uint32_t* freq, int n, Visit&& visit) {
    int s = 0;
    for (; s + 4 <= n; s += 4) {
        if ((freq[s] | freq[s + 1] | freq[s + 2] | freq[s + 3]) == 0) continue;
        visit(s);
        visit(s + 1);
        visit(s + 2);
        visit(s + 3);
    }
    for (; s < n; ++s) visit(s);
}

// Canonical codes for the lengths (shorter first, then symbol order). Unused symbols get 0.
void BuildCanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

}  // namespace unlha
