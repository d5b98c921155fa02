/*
 * Checks the change between UTF-8 in memory and the bytes of a settings file. Text goes out as
 * code page 932 when it would come back unchanged, and as UTF-8 otherwise; reading has to tell the
 * two apart from the bytes alone. The tests cover each direction, then the bytes that could be
 * either.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextCodec, JapaneseRoundTripsThroughCp932) {
    const std::string utf8 = "バックアップに成功しました。ﾚﾃﾞｨ";
    auto cp = Utf8ToCp932(utf8);
    ASSERT_TRUE(cp.has_value());
    EXPECT_NE(*cp, utf8);
    // "バ" is 0x83 0x6F in code page 932.
    EXPECT_EQ(cp->substr(0, 2), std::string("\x83\x6F"));
    // Half-width katakana are single bytes.
    EXPECT_EQ(static_cast<unsigned char>((*cp)[cp->size() - 4]), 0xDAu);
    EXPECT_EQ(DecodeFromFile(*cp), utf8);
}

TEST(TextCodec, UnrepresentableTextStaysUtf8) {
    const std::string text = "C:/Data/😀/ß";
    EXPECT_FALSE(Utf8ToCp932(text).has_value());
    // The fallback writes the UTF-8 bytes as they are, with no mark in front.
    EXPECT_EQ(EncodeForFile(text), text);
    EXPECT_EQ(DecodeFromFile(EncodeForFile(text)), text);
}

TEST(TextCodec, OneWayCharactersCountAsUnrepresentable) {
    // Each of these converts into code page 932 but comes back as another character.
    for (const char* text : {"〜", "−", "‖", "¢", "£", "¬", "—"}) {
        const std::string path = std::string("/home/me/") + text + "写真";
        EXPECT_FALSE(Utf8ToCp932(path).has_value()) << text;
        // A changed character would make the path name another file. The three-byte characters at
        // the end also let the reader recognize UTF-8; "¢" alone is C2 A2, which could be two
        // katakana.
        EXPECT_EQ(DecodeFromFile(EncodeForFile(path)), path) << text;
    }
    // Their code page 932 counterparts go both ways.
    EXPECT_TRUE(Utf8ToCp932("～").has_value());
    EXPECT_TRUE(Utf8ToCp932("－").has_value());
}

TEST(TextCodec, BytesValidInNeitherEncodingPassThrough) {
    // The literal is split because "\xFEb" would be read as one longer hex escape.
    const std::string bad("a\xFF\xFE" "b", 4);
    EXPECT_FALSE(IsValidUtf8(bad));
    EXPECT_EQ(EncodeForFile(bad), bad);
    EXPECT_EQ(DecodeFromFile(bad), bad);
}

TEST(TextCodec, Utf8Validation) {
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},        {"\xE3\x81\x82", true},  {"\xC0\xAF", false},  // overlong '/'
        {"\xED\xA0\x80", false},  // surrogate
        {"\xE3\x81", false},      // cut short
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// Valid UTF-8 is still read as code page 932 when its bytes beyond ASCII all fall among the
// half-width katakana, 0xA1 to 0xDF. C3 A9 is "ﾃｩ", but C3 9F is "ß", as 9F lies outside. A mark
// in front settles it and is left out of the text.
TEST(TextCodec, ReadingRuleDecidesTheEncodingOfAFile) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
        std::string text;
    } cases[] = {
        {"half-width katakana only", "/home/\xCF\xB2", false, "/home/ﾏｲ"},
        {"UTF-8 é without a mark", "/home/\xC3\xA9", false, "/home/ﾃｩ"},
        {"UTF-8 é after the mark", "\xEF\xBB\xBF/home/\xC3\xA9", true, "/home/é"},
        {"one pair outside the katakana bytes", "\xCF\xB2\xC3\x9F", true, "ϲß"},
        {"a three-byte character", "\xCF\xB2 \xE3\x83\x87", true, "ϲ デ"},
        {"code page 932 text", *Utf8ToCp932("データ"), false, "データ"},
        {"ASCII", "plain", true, "plain"},
        {"neither encoding", "a\xFF", false, "a\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadsAsUtf8(c.bytes), c.utf8) << c.what;
        EXPECT_EQ(DecodeFromFile(c.bytes), c.text) << c.what;
    }
}
