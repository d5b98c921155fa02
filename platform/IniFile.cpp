#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "lha/Cp932.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The value of a key line after its '=': it ends at the first NUL, as the
// original platform hands values out as C strings; blanks around it and one
// pair of enclosing quotes are not part of it.
std::string_view ValueOf(std::string_view afterEquals) {
    std::string_view v = Trim(afterEquals.substr(0, afterEquals.find('\0')));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// The length of s cut to at most max bytes without splitting a code page 932
// character.
size_t Cp932CutLength(std::string_view s, size_t max) {
    if (s.size() <= max) return s.size();
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t len = lha::IsCp932Lead(c) && i + 1 < s.size() ? 2 : 1;
        if (i + len > max) break;
        i += len;
    }
    return i;
}

// Cuts s to at most max bytes without splitting a UTF-8 character.
std::string CutValue(std::string_view s, size_t max) {
    if (s.size() <= max) return std::string(s);
    size_t end = max;
    if (IsValidUtf8(s)) {
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    }
    return std::string(s.substr(0, end));
}

// A value the reader would not give back bare: blanks around it are dropped
// and one pair of enclosing quotes is taken off. Written inside one pair of
// double quotes, it reads back whole here and on the original platform.
bool NeedsQuotes(std::string_view v) {
    if (v.empty()) return false;
    const char first = v.front(), last = v.back();
    return IsBlank(first) || IsBlank(last) || first == '"' || last == '"' ||
           (v.size() >= 2 && first == '\'' && last == '\'');
}

bool HasLineBreakOrNul(std::string_view s) {
    for (char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// Splits bytes into lines at '\n'; a '\r' before it belongs to the line end.
struct RawLine {
    std::string_view body;
    std::string_view eol;
};
std::vector<RawLine> SplitLines(std::string_view bytes) {
    std::vector<RawLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back({bytes.substr(start), std::string_view()});
            break;
        }
        size_t bodyEnd = nl;
        if (bodyEnd > start && bytes[bodyEnd - 1] == '\r') --bodyEnd;
        lines.push_back({bytes.substr(start, bodyEnd - start), bytes.substr(bodyEnd, nl + 1 - bodyEnd)});
        start = nl + 1;
    }
    return lines;
}


FsResult Fail(int err) { return FsResult{false, err == 0 ? EIO : err}; }

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    sections_.emplace_back();  // the lines before the first section
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        state_ = (errno == ENOENT || errno == ENOTDIR) ? State::Missing : State::Unreadable;
        readError_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        readError_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        state_ = State::Unreadable;
        return;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            readError_ = errno;
            ::close(fd);
            state_ = State::Unreadable;
            return;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    state_ = State::Loaded;
    Parse(std::move(bytes));
}

void IniFile::Parse(std::string all) {
    if (std::string_view(all).substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        // The mark, and the line end of a line that holds only the mark, are
        // not lines of the document: Serialize puts the mark line back when
        // the file stays UTF-8.
        size_t end = kUtf8Bom.size();
        if (all.compare(end, 2, "\r\n") == 0)
            end += 2;
        else if (all.compare(end, 1, "\n") == 0)
            end += 1;
        all.erase(0, end);
        sourceUtf8_ = true;
    } else {
        sourceUtf8_ = ReadsAsUtf8(all);
    }
    // Lines as offsets, so they survive the buffer's move below.
    struct Span {
        size_t off, len;
        Eol eol;
    };
    auto spans = [](const std::string& buf) {
        std::vector<Span> out;
        for (const RawLine& r : SplitLines(buf))
            out.push_back({static_cast<size_t>(r.body.data() - buf.data()), r.body.size(),
                           r.eol.empty() ? Eol::None : r.eol.size() == 1 ? Eol::Lf : Eol::CrLf});
        return out;
    };
    const std::vector<Span> raw = spans(all);

    if (sourceUtf8_) {
        text_ = std::move(all);
        for (const Span& r : raw) {
            Line line;
            line.off = r.off;
            line.len = r.len;
            line.eol = r.eol;
            AddLine(std::move(line));
        }
        return;
    }
    raw_ = std::move(all);
    // One conversion for the whole file; line ends survive it unchanged, so
    // the decoded text splits into the same lines.
    if (auto decoded = Cp932ToUtf8(raw_)) {
        text_ = std::move(*decoded);
        const std::vector<Span> text = spans(text_);
        if (text.size() == raw.size()) {
            for (size_t i = 0; i < raw.size(); ++i) {
                Line line;
                line.off = text[i].off;
                line.len = text[i].len;
                line.rawOff = raw[i].off;
                line.rawLen = raw[i].len;
                line.hasRaw = true;
                line.eol = raw[i].eol;
                AddLine(std::move(line));
            }
            return;
        }
    }
    // Some bytes are not code page 932: decode line by line, keeping the
    // undecodable lines as they are.
    text_.clear();
    text_.reserve(raw_.size() * 3 / 2);
    for (const Span& r : raw) {
        std::string_view bytes = std::string_view(raw_).substr(r.off, r.len);
        auto t = Cp932ToUtf8(bytes);
        std::string_view body = t ? std::string_view(*t) : bytes;
        Line line;
        line.off = text_.size();
        line.len = body.size();
        text_ += body;
        line.rawOff = r.off;
        line.rawLen = r.len;
        line.hasRaw = true;
        line.eol = r.eol;
        AddLine(std::move(line));
    }
}

std::string_view IniFile::Text(const Line& line) const {
    if (line.changed) return line.own;
    return std::string_view(text_).substr(line.off, line.len);
}

void IniFile::Classify(Line& line) const {
    std::string_view t = Text(line);
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    if (i == t.size()) return;
    auto setName = [&](size_t from, size_t to) {
        to = std::min(to, t.find('\0', from));  // a name ends at a NUL, as a value does
        while (from < to && IsBlank(t[from])) ++from;
        while (to > from && IsBlank(t[to - 1])) --to;
        line.nameAt = from;
        line.nameLen = to - from;
    };
    if (t[i] == '[') {
        size_t close = t.find(']', i + 1);
        if (close == std::string_view::npos) return;
        line.kind = Kind::Section;
        setName(i + 1, close);
        return;
    }
    if (t[i] == ';') return;  // comment
    size_t eq = t.find('=', i);
    if (eq == std::string_view::npos) return;
    line.kind = Kind::Key;
    setName(i, eq);
    line.valueAt = eq + 1;
}

// Short sections are scanned, long ones get a hash index, so a lookup stays
// cheap whatever a file holds.
constexpr size_t kScanLimit = 24;

size_t IniFile::FindKey(const Section& s, std::string_view key) const {
    if (s.keyIndex.empty()) {
        for (size_t at : s.keyLines)
            if (AsciiEqualNoCase(Name(s.lines[at]), key)) return at;
        return std::string::npos;
    }
    auto it = s.keyIndex.find(AsciiLower(key));
    return it == s.keyIndex.end() ? std::string::npos : it->second;
}

void IniFile::AddKey(Section& s, size_t line) {
    s.keyLines.push_back(line);
    s.lastKey = line;
    if (!s.keyIndex.empty()) {
        s.keyIndex.emplace(AsciiLower(Name(s.lines[line])), line);  // the first of duplicates stays
    } else if (s.keyLines.size() > kScanLimit) {
        for (size_t at : s.keyLines) s.keyIndex.emplace(AsciiLower(Name(s.lines[at])), at);
    }
}

void IniFile::AddLine(Line line) {
    Classify(line);
    if (line.kind == Kind::Section) {
        index_[AsciiLower(Name(line))].push_back(sections_.size());
        Section s;
        s.lines.reserve(12);
        s.lines.push_back(std::move(line));
        sections_.push_back(std::move(s));
        return;
    }
    Section& s = sections_.back();
    s.lines.push_back(std::move(line));
    if (s.lines.back().kind == Kind::Key) AddKey(s, s.lines.size() - 1);
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
    if (lastSection_ < sections_.size() && AsciiEqualNoCase(section, lastName_)) return &sections_[lastSection_];
    auto it = index_.find(AsciiLower(section));
    if (it == index_.end() || it->second.empty()) return nullptr;
    lastName_ = std::string(section);
    lastSection_ = it->second.front();
    return &sections_[lastSection_];
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(section));
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    const Section* s = FindSection(section);
    size_t at = s ? FindKey(*s, key) : std::string::npos;
    if (at == std::string::npos) return CutValue(defaultValue, kMaxValueBytes);
    const Line& line = s->lines[at];
    // The cut is measured in the file's bytes, as the original platform's
    // buffer measures it: a code page 932 line is cut in its own bytes.
    if (line.hasRaw && !line.changed) {
        std::string_view raw = std::string_view(raw_).substr(line.rawOff, line.rawLen);
        // '=' is never the second byte of a code page 932 character, nor are
        // NUL, blanks and quotes, so the value's bounds are found in the bytes.
        std::string_view v = ValueOf(raw.substr(raw.find('=') + 1));
        v = v.substr(0, Cp932CutLength(v, kMaxValueBytes));
        auto text = Cp932ToUtf8(v);
        return text ? *text : std::string(v);
    }
    std::string_view v = ValueOf(Text(line).substr(line.valueAt));
    // A line written since the load is measured as it will most likely be
    // written: in code page 932 when that can hold it.
    if (line.changed && v.size() > kMaxValueBytes) {
        if (auto cp = Utf8ToCp932(v)) {
            auto text = Cp932ToUtf8(std::string_view(*cp).substr(0, Cp932CutLength(*cp, kMaxValueBytes)));
            if (text) return *text;
        }
    }
    return CutValue(v, kMaxValueBytes);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value))
        return false;
    if (Trim(section) != section || section.find(']') != std::string_view::npos) return false;
    if (Trim(key) != key || key.find('=') != std::string_view::npos || key.front() == '[' ||
        key.front() == ';')
        return false;

    auto joined = [](std::string_view a, char sep, std::string_view b) {
        std::string t;
        t.reserve(a.size() + 1 + b.size());
        t += a;
        t += sep;
        t += b;
        return t;
    };
    auto newLine = [this](std::string text) {
        Line line;
        line.own = std::move(text);
        line.changed = true;
        Classify(line);
        return line;
    };

    std::string quoted;
    if (NeedsQuotes(value)) {
        quoted = joined("", '"', value) + '"';
        value = quoted;
    }

    Section* s = FindSection(section);
    if (!s) {
        // The new section goes at the end; the last line needs a line end first.
        for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
            if (it->removed || it->lines.empty()) continue;
            if (it->lines.back().eol == Eol::None) it->lines.back().eol = Eol::CrLf;
            break;
        }
        AddLine(newLine(joined("", '[', section) + "]"));
        s = &sections_.back();
    }

    size_t at = FindKey(*s, key);
    if (at != std::string::npos) {
        Line& line = s->lines[at];
        if (Text(line).substr(line.valueAt) == value) return true;  // as it is
        line.own = joined(Name(line), '=', value);
        line.changed = true;
        line.nameAt = 0;
        line.valueAt = line.nameLen + 1;
        line.eol = Eol::CrLf;
        return true;
    }
    at = s->lastKey + 1;
    if (s->lines[s->lastKey].eol == Eol::None) s->lines[s->lastKey].eol = Eol::CrLf;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), newLine(joined(key, '=', value)));
    AddKey(*s, at);
    return true;
}

void IniFile::RemoveSection(std::string_view section) {
    auto it = index_.find(AsciiLower(section));
    if (it == index_.end()) return;
    for (size_t i : it->second) sections_[i].removed = true;
    index_.erase(it);
    lastSection_ = static_cast<size_t>(-1);
}

std::string IniFile::Serialize() const {
    // Code page 932 when every text can be held in it: unchanged lines of a
    // code page 932 file are their own bytes, the rest is converted in one go.
    auto keepsRaw = [this](const Line& l) { return !l.changed && !sourceUtf8_; };
    auto needsConversion = [&](const Line& l) {
        if (keepsRaw(l)) return false;
        std::string_view t = Text(l);
        return !IsAscii(t) && IsValidUtf8(t);
    };
    auto eolText = [](Eol e) { return e == Eol::CrLf ? "\r\n" : e == Eol::Lf ? "\n" : ""; };

    std::string batch;
    size_t converted = 0, total = 0;
    for (const Section& s : sections_) {
        if (s.removed) continue;
        for (const Line& l : s.lines) {
            total += Text(l).size() + 2;
            if (!needsConversion(l)) continue;
            if (converted++) batch += '\n';
            batch += Text(l);
        }
    }
    std::optional<std::string> cp932 = converted ? Utf8ToCp932(batch) : std::string();

    std::string out;
    out.reserve(total);
    if (cp932) {
        std::vector<RawLine> parts = SplitLines(*cp932);
        size_t next = 0;
        for (const Section& s : sections_) {
            if (s.removed) continue;
            for (const Line& l : s.lines) {
                if (keepsRaw(l)) {
                    out += l.hasRaw ? std::string_view(raw_).substr(l.rawOff, l.rawLen) : Text(l);
                } else if (needsConversion(l)) {
                    if (next < parts.size()) out += parts[next].body;
                    ++next;
                } else {
                    out += Text(l);  // ASCII, or bytes that are already in the file's encoding
                }
                out += eolText(l.eol);
            }
        }
        // Some code page 932 texts are also valid UTF-8 with characters that
        // are not half-width katakana ("燿院" is E0 A0 89 40): written so, the
        // file would read back as UTF-8 and name other directories.
        if (!converted || IsAscii(out) || !ReadsAsUtf8(out)) return out;
        out.clear();
    }
    // UTF-8: the mark line tells every reader so, ours included, also when
    // the only non-ASCII text would pass for half-width katakana.
    out += kUtf8Bom;
    out += "\r\n";
    for (const Section& s : sections_) {
        if (s.removed) continue;
        for (const Line& l : s.lines) {
            out += Text(l);
            out += eolText(l.eol);
        }
    }
    return out;
}

FsResult IniFile::Commit() const {
    if (state_ == State::Unreadable) return Fail(readError_);
    // The rename below would replace a file that could not be written in
    // place; a read-only settings file stays as it is.
    if (state_ == State::Loaded && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOENT)
        return Fail(errno);
    FsResult r = WriteFileAtomically(path_, Serialize());
    if (!r) return Fail(r.error);
    return FsResult::Success();
}

}  // namespace platform
