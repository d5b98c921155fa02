#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// One conversion with a fresh descriptor: iconv state is not shared between
// threads, and conversions are short.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t produced = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + produced;
        size_t outLeft = out.size() - produced;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        produced = out.size() - outLeft;
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;  // EILSEQ or EINVAL: not representable or not valid
            break;
        }
        if (rc != 0) {  // irreversible conversions mean a substituted character
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned int cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (!IsValidUtf8(utf8)) return std::nullopt;
    auto cp = Convert("CP932", "UTF-8", utf8);
    // Some characters go into code page 932 only one way (WAVE DASH comes back
    // as FULLWIDTH TILDE): a text that does not come back unchanged is one
    // code page 932 cannot hold.
    if (cp) {
        auto back = Convert("UTF-8", "CP932", *cp);
        if (!back || *back != utf8) return std::nullopt;
    }
    return cp;
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    return Convert("UTF-8", "CP932", cp932);
}

std::string EncodeForFile(std::string_view text) {
    if (auto cp = Utf8ToCp932(text)) return *cp;
    return std::string(text);
}

bool ReadsAsUtf8(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return true;
    if (!IsValidUtf8(bytes)) return false;
    auto halfWidthKana = [](unsigned char c) { return c >= 0xA1 && c <= 0xDF; };
    bool anyNonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        anyNonAscii = true;
        // Valid UTF-8: a lead byte below 0xE0 starts a two-byte sequence.
        if (c >= 0xE0 || !halfWidthKana(c) || !halfWidthKana(static_cast<unsigned char>(bytes[i + 1])))
            return true;
        i += 2;
    }
    return !anyNonAscii;
}

std::string DecodeFromFile(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return std::string(bytes.substr(kUtf8Bom.size()));
    if (ReadsAsUtf8(bytes)) return std::string(bytes);
    if (auto u = Cp932ToUtf8(bytes)) return *u;
    return std::string(bytes);
}

bool IsAscii(std::string_view bytes) {
    for (const unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace platform
