/*
 * Collects finished lines in three stores (members, problems, summary) and joins them in that
 * order on output. Name() makes a path fit for a single line by escaping, with the UTF-8 helpers
 * deciding which bytes form a character; Member() runs its path through it, while Problem() and
 * Summary() take text as given. Text() returns everything, whereas WriteTo() fits a bounded buffer
 * by dropping member lines from the end of their list.
 */
#include "lha/Report.h"

#include <cstdio>
#include <cstring>

#include "lha/Cp932.h"

namespace lha {

namespace {

// Longest prefix of s[0, n) that does not end inside a UTF-8 sequence.
size_t Utf8Cut(const std::string& s, size_t n) {
    if (n >= s.size()) return s.size();
    // s[i] is the first byte left out; while it is a continuation byte the cut moves back to the
    // lead. For 61 C3 A9 and n = 2 the result is 1, dropping the half character.
    size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3Fu);
    // Smallest code point for each length, indexed by n. It rejects overlong forms: C0 AF decodes
    // to 0x2F, below 0x80.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Checks nothing itself: n must be a nonzero result of Utf8Length for the same i.
uint32_t CodePoint(const std::string& s, size_t i, size_t n) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return cp;
}

void AppendHex(std::string& out, const std::string& s, size_t i, size_t n) {
    static const char hex[] = "0123456789ABCDEF";
    for (size_t k = i; k < i + n; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
}

}  // namespace

bool Report::IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8Length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Report::Name(const std::string& name) {
    // C1 and U+2028/U+2029 count only in a valid UTF-8 name; in any other name they are
    // bytes of another encoding and stay as they are.
    const bool utf8 = IsUtf8(name);
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendHex(out, name, i, 1);
            ++i;
            continue;
        }
        // Doubled so that a name holding the literal text \x0A stays distinct from an escaped line
        // feed.
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (utf8 && c >= 0x80) {
            // Never 0 here, since the whole name passed IsUtf8 and i moves by whole characters; a
            // 0 would loop forever.
            const size_t n = Utf8Length(name, i);
            const uint32_t cp = CodePoint(name, i, n);
            // U+0085, stored as C2 85, comes out as \xC2\x85.
            if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
                AppendHex(out, name, i, n);
            else
                out.append(name, i, n);
            i += n;
            continue;
        }
        // Outside UTF-8 the bytes are read as code page 932, as the backup log
        // reads them: a second byte 0x5C (ソ, 表) is no backslash.
        if (!utf8 && IsCp932Pair(name, i)) {
            out.append(name, i, 2);
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

void Report::Member(const char* status, const char* method, uint64_t original, uint64_t compressed,
                    const std::string& path) {
    char head[96];
    // An empty file shows 0.0% instead of dividing by zero; 50 bytes from 200 show 25.0%.
    const double ratio = original ? 100.0 * static_cast<double>(compressed) / static_cast<double>(original) : 0.0;
    std::snprintf(head, sizeof head, "%-7s %s %10llu -> %10llu %5.1f%%  ", status, method,
                  static_cast<unsigned long long>(original), static_cast<unsigned long long>(compressed), ratio);
    members_.push_back(head + Name(path) + "\r\n");
}

// The text is not escaped here, so callers pass any name in it through Name() first.
void Report::Problem(const std::string& text) { problems_.push_back(text + "\r\n"); }

void Report::Summary(const std::string& text) { summary_ = text + "\r\n"; }

std::string Report::Text() const {
    std::string out;
    for (const auto& m : members_) out += m;
    for (const auto& p : problems_) out += p;
    return out + summary_;
}

void Report::WriteTo(char* buf, unsigned long size) const {
    if (!buf || size == 0) return;
    std::string tail;
    for (const auto& p : problems_) tail += p;
    tail += summary_;
    // One byte is held back for the NUL.
    const size_t room = size - 1;
    std::string out;
    size_t total = 0;
    for (const auto& m : members_) total += m.size();
    if (total + tail.size() <= room) {
        for (const auto& m : members_) out += m;
    } else {
        char more[64];
        size_t i = 0;
        // Each round formats the note as if member i were the first left out, then takes line i
        // only if that note and the tail would still fit after it. With five members and a stop at
        // i = 3, the note says 2 more.
        for (;; ++i) {
            std::snprintf(more, sizeof more, "... %zu more members\r\n", members_.size() - i);
            if (i == members_.size() ||
                out.size() + members_[i].size() + std::strlen(more) + tail.size() > room)
                break;
            out += members_[i];
        }
        if (i < members_.size()) out += more;
    }
    out += tail;
    // Still needed when the problems and summary alone, or with the note, exceed the room: the end
    // is then cut at a character boundary.
    const size_t n = Utf8Cut(out, room);
    std::memcpy(buf, out.data(), n);
    buf[n] = '\0';
}

}  // namespace lha
