/*
 * Collects report lines in three groups and renders them as members, problems, summary, whatever
 * order they came in. text() joins everything, while writeTo() fits a caller's buffer by leaving
 * out members from the end of the list, so that problems and the summary go first in the claim on
 * room.
 */
#include "archiver/Report.h"

#include <cstdio>
#include <cstring>

namespace unlha {

namespace {

// Longest prefix of s[0, n) that does not end inside a UTF-8 sequence.
size_t utf8Cut(const std::string& s, size_t n) {
    // s[n] is the first byte dropped; while it is a continuation byte the cut moves back. For 61
    // C3 A9 and n = 2 the result is 1, so the two-byte character goes as a whole.
    if (n >= s.size()) return s.size();
    size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

void Report::member(const char* status, const char* method, uint64_t original, uint64_t compressed,
                    const std::string& path) {
    char head[96];
    const double ratio = original ? 100.0 * static_cast<double>(compressed) / static_cast<double>(original) : 0.0;
    std::snprintf(head, sizeof head, "%-7s %s %10llu -> %10llu %5.1f%%  ", status, method,
                  static_cast<unsigned long long>(original), static_cast<unsigned long long>(compressed), ratio);
    // The path is added outside the fixed buffer, as it can be of any length.
    members_.push_back(head + path + "\r\n");
}

void Report::problem(const std::string& text) { problems_.push_back(text + "\r\n"); }

void Report::summary(const std::string& text) { summary_ = text + "\r\n"; }

std::string Report::text() const {
    std::string out;
    for (const auto& m : members_) out += m;
    for (const auto& p : problems_) out += p;
    return out + summary_;
}

void Report::writeTo(char* buf, unsigned long size) const {
    if (!buf || size == 0) return;
    std::string tail;
    for (const auto& p : problems_) tail += p;
    tail += summary_;
    // One byte is kept for the closing NUL.
    const size_t room = size - 1;
    std::string out;
    size_t total = 0;
    for (const auto& m : members_) total += m.size();
    if (total + tail.size() <= room) {
        for (const auto& m : members_) out += m;
    } else {
        char more[64];
        size_t i = 0;
        for (;; ++i) {
            // Formatted anew for each i, because the line's length depends on the digits of the
            // count.
            std::snprintf(more, sizeof more, "... %zu more members\r\n", members_.size() - i);
            if (i == members_.size() ||
                out.size() + members_[i].size() + std::strlen(more) + tail.size() > room)
                break;
            out += members_[i];
        }
        if (i < members_.size()) out += more;
    }
    out += tail;
    // The tail alone can be longer than the room, so the cut is still needed.
    const size_t n = utf8Cut(out, room);
    std::memcpy(buf, out.data(), n);
    buf[n] = '\0';
}

}  // namespace unlha
