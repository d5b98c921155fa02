#pragma once
// Code page 932 (Shift_JIS), the encoding of names from the original platform: a lead byte and
// the byte after it are one character, whose second byte may be 0x5C ('\') and is then no
// backslash (表 = 95 5C, ソ = 83 5C).

#include <cstddef>
#include <string>

namespace lha {

inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Whether name[i] and the byte after it are one code page 932 character.
inline bool IsCp932Pair(const std::string& name, size_t i) {
    if (i + 1 >= name.size() || !IsCp932Lead(static_cast<unsigned char>(name[i]))) return false;
    const auto t = static_cast<unsigned char>(name[i + 1]);
    return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

}  // namespace lha
