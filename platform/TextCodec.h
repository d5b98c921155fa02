#pragma once
// Text encodings at the edges of the program. Inside, every text is UTF-8;
// files are written in code page 932 unless that would lose a character.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True when every byte is below 0x80: the same text in UTF-8 and code page 932.
bool IsAscii(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (pure ASCII included).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to code page 932; nullopt when the text is not valid UTF-8 or holds a
// character that code page 932 cannot represent.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// Code page 932 to UTF-8; nullopt when the bytes are not valid code page 932.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

// The bytes to write for a text held in the program: code page 932 when it can
// hold the text, otherwise the text's own bytes (UTF-8, or whatever bytes a
// file name had), so nothing is ever replaced by '?'.
std::string EncodeForFile(std::string_view text);

// The UTF-8 byte-order mark. Our UTF-8 INI files start with a line holding
// only this mark, which the original platform's reader passes over.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether bytes read from a file are UTF-8: a leading byte-order mark says so;
// valid UTF-8 is UTF-8 unless every non-ASCII character in it is a two-byte
// sequence whose bytes are both half-width katakana of code page 932 (the
// file's "ﾏｲ" is CF B2, which is also UTF-8 for "ϲ"); anything else is code
// page 932.
bool ReadsAsUtf8(std::string_view bytes);

// The text of bytes read from a file, by the rule of ReadsAsUtf8 (a leading
// byte-order mark is dropped); bytes valid in neither encoding stay as they are.
std::string DecodeFromFile(std::string_view bytes);

}  // namespace platform
