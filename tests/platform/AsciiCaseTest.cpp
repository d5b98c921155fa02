#include <gtest/gtest.h>

#include "platform/AsciiCase.h"

namespace {

// The letters' neighbours ('@', '[', '`', '{') and every non-ASCII byte stay as they are,
// so a UTF-8 or code page 932 text is never changed inside a character.
TEST(AsciiCase, OnlyAsciiLettersChange) {
    struct Case {
        std::string in, lower;
    } cases[] = {
        {"", ""},
        {"TMP,Bak", "tmp,bak"},
        {"@AZ[`az{", "@az[`az{"},
        {"\xC3\x84XT", "\xC3\x84xt"},        // Ä stays Ä
        {"\x83\x41\x83\x5A", "\x83\x61\x83\x7A"},  // ASCII trail bytes of code page 932 are bytes
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::AsciiLower(c.in), c.lower) << c.in;
}

TEST(AsciiCase, CompareIgnoresAsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"BkupDir0001", "BKUPDIR0001", true},
        {"Base_MkDir", "base_mkdir", true},
        {"", "", true},
        {"a", "", false},
        {"ab", "abc", false},
        {"@", "`", false},                 // 0x40 and 0x60 differ by the case bit, yet are no letters
        {"[", "{", false},
        {"\xC3\x84", "\xC3\xA4", false},   // Ä and ä: not ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(platform::AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
