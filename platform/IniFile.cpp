#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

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

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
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

bool WriteAll(int fd, const std::string& data, int& error) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

IniResult Fail(int err) { return IniResult{false, err == 0 ? EIO : err}; }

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
    Parse(bytes);
}

void IniFile::Parse(const std::string& all) {
    std::string_view bytes(all);
    bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) bytes.remove_prefix(3);  // never written back: our files carry no mark
    sourceUtf8_ = bom || IsValidUtf8(bytes);
    std::vector<RawLine> raw = SplitLines(bytes);

    if (sourceUtf8_) {
        for (const RawLine& r : raw) AddLine(std::string(r.body), std::string(r.body), std::string(r.eol));
        return;
    }
    // One conversion for the whole file; line ends survive it unchanged, so
    // the decoded text splits into the same lines.
    if (auto decoded = Cp932ToUtf8(bytes)) {
        std::vector<RawLine> text = SplitLines(*decoded);
        if (text.size() == raw.size()) {
            for (size_t i = 0; i < raw.size(); ++i)
                AddLine(std::string(raw[i].body), std::string(text[i].body), std::string(raw[i].eol));
            return;
        }
    }
    // Some bytes are not code page 932: decode line by line, keeping the
    // undecodable lines as they are.
    for (const RawLine& r : raw) {
        auto t = Cp932ToUtf8(r.body);
        AddLine(std::string(r.body), t ? *t : std::string(r.body), std::string(r.eol));
    }
}

void IniFile::Classify(Line& line) {
    std::string_view t(line.text);
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    if (i == t.size()) return;
    if (t[i] == '[') {
        size_t close = t.find(']', i + 1);
        if (close == std::string_view::npos) return;
        line.kind = Kind::Section;
        line.name = std::string(Trim(t.substr(i + 1, close - i - 1)));
        return;
    }
    if (t[i] == ';') return;  // comment
    size_t eq = t.find('=', i);
    if (eq == std::string_view::npos) return;
    line.kind = Kind::Key;
    line.name = std::string(Trim(t.substr(i, eq - i)));
    line.valueAt = eq + 1;
}

void IniFile::AddLine(std::string raw, std::string text, std::string eol) {
    Line line;
    line.raw = std::move(raw);
    line.text = std::move(text);
    line.eol = std::move(eol);
    Classify(line);
    if (line.kind == Kind::Section) {
        Section s;
        s.name = line.name;
        s.lines.push_back(std::move(line));
        index_[Fold(s.name)].push_back(sections_.size());
        sections_.push_back(std::move(s));
        return;
    }
    Section& s = sections_.back();
    if (line.kind == Kind::Key) {
        s.keys.emplace(Fold(line.name), s.lines.size());  // the first of duplicates stays
        s.lastKey = s.lines.size();
    }
    s.lines.push_back(std::move(line));
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
    auto it = index_.find(Fold(section));
    if (it == index_.end() || it->second.empty()) return nullptr;
    return &sections_[it->second.front()];
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(section));
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    const Section* s = FindSection(section);
    if (!s) return CutValue(defaultValue, kMaxValueBytes);
    auto k = s->keys.find(Fold(key));
    if (k == s->keys.end()) return CutValue(defaultValue, kMaxValueBytes);
    const Line& line = s->lines[k->second];
    std::string_view v = Trim(std::string_view(line.text).substr(line.valueAt));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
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

    auto newLine = [](std::string text) {
        Line line;
        line.text = std::move(text);
        line.eol = "\r\n";
        line.changed = true;
        Classify(line);
        return line;
    };

    Section* s = FindSection(section);
    if (!s) {
        // The new section goes at the end; the last line needs a line end first.
        for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
            if (it->removed || it->lines.empty()) continue;
            if (it->lines.back().eol.empty()) it->lines.back().eol = "\r\n";
            break;
        }
        Section fresh;
        fresh.name = std::string(section);
        fresh.lines.push_back(newLine("[" + std::string(section) + "]"));
        index_[Fold(section)].push_back(sections_.size());
        sections_.push_back(std::move(fresh));
        s = &sections_.back();
    }

    std::string folded = Fold(key);
    auto k = s->keys.find(folded);
    if (k != s->keys.end()) {
        Line& line = s->lines[k->second];
        if (std::string_view(line.text).substr(line.valueAt) == value) return true;  // as it is
        line.text = line.name + "=" + std::string(value);
        line.valueAt = line.name.size() + 1;
        line.eol = "\r\n";
        line.changed = true;
        return true;
    }
    size_t at = s->lastKey + 1;
    if (s->lines[s->lastKey].eol.empty()) s->lines[s->lastKey].eol = "\r\n";
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                    newLine(std::string(key) + "=" + std::string(value)));
    s->keys.emplace(std::move(folded), at);
    s->lastKey = at;
    return true;
}

void IniFile::RemoveSection(std::string_view section) {
    auto it = index_.find(Fold(section));
    if (it == index_.end()) return;
    for (size_t i : it->second) sections_[i].removed = true;
    index_.erase(it);
}

std::string IniFile::Serialize() const {
    // Code page 932 when every text can be held in it: unchanged lines of a
    // code page 932 file are their own bytes, the rest is converted in one go.
    std::vector<const Line*> live;
    for (const Section& s : sections_)
        if (!s.removed)
            for (const Line& l : s.lines) live.push_back(&l);

    auto keepsRaw = [this](const Line& l) { return !l.changed && !sourceUtf8_; };
    auto needsConversion = [&](const Line& l) {
        return !keepsRaw(l) && !IsAscii(l.text) && IsValidUtf8(l.text);
    };

    std::string batch;
    size_t converted = 0;
    for (const Line* l : live) {
        if (!needsConversion(*l)) continue;
        if (converted++) batch += '\n';
        batch += l->text;
    }
    std::optional<std::string> cp932 = converted ? Utf8ToCp932(batch) : std::string();

    std::string out;
    if (cp932) {
        std::vector<RawLine> parts = SplitLines(*cp932);
        size_t next = 0;
        for (const Line* l : live) {
            if (keepsRaw(*l)) {
                out += l->raw;
            } else if (needsConversion(*l)) {
                if (next < parts.size()) out += parts[next].body;
                ++next;
            } else {
                out += l->text;  // ASCII, or bytes that are already in the file's encoding
            }
            out += l->eol;
        }
        return out;
    }
    for (const Line* l : live) {
        out += l->text;
        out += l->eol;
    }
    return out;
}

IniResult IniFile::Commit() const {
    if (state_ == State::Unreadable) return Fail(readError_);

    // A link is followed, so the file it names is replaced and the link stays.
    std::string target = path_;
    struct stat st {};
    bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real) return Fail(errno);
        target = real;
        std::free(real);
        exists = ::stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    std::string dir = ParentOf(target);
    if (dir.empty()) dir = (!target.empty() && target[0] == '/') ? "/" : ".";

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned long stamp = static_cast<unsigned long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        temp = dir + "/.brennick-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + "-" + std::to_string(stamp % 1000000) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Fail(errno);
    }
    if (fd < 0) return Fail(EEXIST);

    int error = 0;
    bool ok = WriteAll(fd, Serialize(), error);
    if (ok && exists) {
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            ok = false;
            error = errno;
        }
        if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
            (void)::fchown(fd, st.st_uid, st.st_gid);  // only root can; others keep theirs
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(error);
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);  // the rename itself is durable after this; best effort
        ::close(dfd);
    }
    return IniResult{};
}

}  // namespace platform
