#pragma once
// Code lengths and canonical codes shared by the three tables of a -lh5- block.

#include <cstdint>

namespace unlha {

// Huffman code lengths for freq, none longer than maxLen. Unused symbols get 0.
// With two or more used symbols the code is complete. n is at most 512.
void BuildCodeLengths(const uint32_t* freq, int n, int maxLen, uint8_t* lengths);

// Canonical codes for the lengths (shorter first, then symbol order). Unused symbols get 0.
void BuildCanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

}  // namespace unlha
