#include "lha/CommandLine.h"

#include <cstring>

namespace lha {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& s, size_t at, const char* what) {
    for (size_t i = 0; what[i]; ++i)
        if (at + i >= s.size() || Lower(s[at + i]) != what[i]) return false;
    return true;
}

// A switch after the paths starts where blanks are followed by "-jx" or by "-d1" standing alone.
bool SwitchStartsAt(const std::string& s, size_t at) {
    if (StartsWithNoCase(s, at, "-jx")) return true;
    return StartsWithNoCase(s, at, "-d1") && (at + 3 == s.size() || IsBlank(s[at + 3]));
}

// One path: quoted (the closing quote is one followed by a blank or the end, so a quote inside
// a name stays part of it) or a run of non-blanks.
bool ReadPath(const std::string& s, size_t& pos, std::string& out) {
    if (s[pos] == '"') {
        size_t i = pos + 1;
        for (;;) {
            size_t q = s.find('"', i);
            if (q == std::string::npos) return false;
            if (q + 1 == s.size() || IsBlank(s[q + 1])) {
                out = s.substr(pos + 1, q - pos - 1);
                pos = q + 1;
                return true;
            }
            i = q + 1;
        }
    }
    size_t e = pos;
    while (e < s.size() && !IsBlank(s[e])) ++e;
    out = s.substr(pos, e - pos);
    pos = e;
    return true;
}

bool MatchLevel(const char* p, size_t pn, const char* s, size_t sn) {
    size_t pi = 0, si = 0, star = std::string::npos, mark = 0;
    while (si < sn) {
        if (pi < pn && (p[pi] == '?' || Lower(p[pi]) == Lower(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < pn && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == '*') ++pi;
    return pi == pn;
}

}  // namespace

bool ParseCommandLine(const char* line, Command& cmd, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!line) return fail("no command line");
    const std::string s(line);
    cmd = Command();
    size_t pos = 0;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    size_t e = pos;
    while (e < s.size() && !IsBlank(s[e])) ++e;
    const std::string verb = s.substr(pos, e - pos);
    if (verb == "a" || verb == "A") {
        cmd.verb = Command::Create;
    } else if (verb == "f" || verb == "F") {
        cmd.verb = Command::Freshen;
    } else {
        return fail(verb.empty() ? "empty command line" : "unknown command \"" + verb + "\"");
    }
    pos = e;

    // Switches and the two paths.
    std::vector<std::string> paths;
    while (paths.size() < 2) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) return fail(paths.empty() ? "no archive name" : "no source directory");
        if (s[pos] == '-') {
            size_t end = pos;
            while (end < s.size() && !IsBlank(s[end])) ++end;
            const std::string sw = s.substr(pos, end - pos);
            if (sw != "-d1" && sw != "-d") return fail("unknown switch \"" + sw + "\"");
            pos = end;
            continue;
        }
        std::string path;
        if (!ReadPath(s, pos, path)) return fail("unterminated quote");
        paths.push_back(path);
    }
    cmd.archive = paths[0];
    cmd.source = paths[1];
    // "SOURCE\" means the contents of SOURCE.
    if (!cmd.source.empty() && cmd.source.back() == '\\') cmd.source.pop_back();
    if (cmd.archive.empty()) return fail("empty archive name");
    if (cmd.source.empty()) return fail("empty source directory");

    // The rest: switches. A pattern runs to the next switch or the end of the line, so that an
    // extension with blanks in it stays whole.
    while (pos < s.size()) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) break;
        if (!SwitchStartsAt(s, pos)) {
            size_t end = pos;
            while (end < s.size() && !IsBlank(s[end])) ++end;
            return fail("unexpected \"" + s.substr(pos, end - pos) + "\"");
        }
        if (StartsWithNoCase(s, pos, "-d1")) {
            pos += 3;
            continue;
        }
        size_t start = pos + 3, end = start;
        for (;;) {
            while (end < s.size() && !IsBlank(s[end])) ++end;
            size_t next = end;
            while (next < s.size() && IsBlank(s[next])) ++next;
            if (next >= s.size() || SwitchStartsAt(s, next)) break;
            end = next;
        }
        const std::string pattern = s.substr(start, end - start);
        if (pattern.empty()) return fail("empty -jx pattern");
        cmd.excludes.push_back(pattern);
        pos = end;
    }
    return true;
}

bool MatchesPattern(const std::string& pattern, const std::string& relPath) {
    static const char kNoExtension[] = "*.<nothing>";
    size_t p = 0, s = 0;
    for (;;) {
        size_t pe = pattern.find('\\', p);
        size_t se = relPath.find('/', s);
        const bool pLast = pe == std::string::npos;
        const bool sLast = se == std::string::npos;
        if (pLast) pe = pattern.size();
        if (sLast) se = relPath.size();
        // The program's word for "no extension": also a name without a dot at this level (the
        // copy backup takes both, a name with no dot and one that ends in ".<nothing>").
        if (pLast && sLast && pe - p == sizeof kNoExtension - 1 && StartsWithNoCase(pattern, p, kNoExtension) &&
            relPath.find('.', s) == std::string::npos)
            return true;
        if (!MatchLevel(pattern.data() + p, pe - p, relPath.data() + s, se - s)) return false;
        if (pLast || sLast) return pLast && sLast;
        p = pe + 1;
        s = se + 1;
    }
}

}  // namespace lha
