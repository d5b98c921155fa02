#include "ui/log/LogIndex.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/BackupLog.h"
#include "engine/JobTally.h"
#include "platform/TextCodec.h"
#include "ui/framework/Text.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kFirstChunk = 64 << 10;
// A line longer than this (no log line is, but any file may be chosen) is
// kept only up to here, so one line cannot take the memory a file has.
constexpr std::size_t kLongestLine = 1 << 20;

const std::string_view kStart = "//\tStart ";
const std::string_view kEnd = "//\tEnd ";

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A coded result line: three digits and a tab; the code, or -1.
int CodeOf(std::string_view line) {
    if (line.size() < 4 || line[3] != '\t') return -1;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// Each line of [from, to) of the file, without its CR LF: fn(line, offset of
// the line, offset after it) returns false to stop. A last line without its
// line end (one being written) counts too.
bool ForEachLine(const std::string& path, std::uint64_t from, std::uint64_t to,
                 const std::function<bool(std::string_view, std::uint64_t, std::uint64_t)>& fn) {
    QFile file(fw::PathToQ(path));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(static_cast<qint64>(from))) return false;
    // Not zeroed; the first read is small, as a few lines are often all that is wanted.
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::size_t chunk = kFirstChunk;
    std::string carry;            // a line that runs over a chunk's end
    std::uint64_t carryFrom = 0;  // where it starts
    bool carrying = false;
    std::uint64_t pos = from;
    auto deliver = [&](std::string_view line, std::uint64_t at, std::uint64_t next) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return fn(line, at, next);
    };
    while (pos < to) {
        const qint64 want = static_cast<qint64>(std::min<std::uint64_t>(chunk, to - pos));
        chunk = kChunk;
        const qint64 got = file.read(buffer.get(), want);
        if (got <= 0) break;
        const char* p = buffer.get();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const std::uint64_t at = pos + static_cast<std::uint64_t>(p - buffer.get());
            if (!nl) {
                if (!carrying) {
                    carrying = true;
                    carryFrom = at;
                    carry.clear();
                }
                carry.append(p, std::min<std::size_t>(static_cast<std::size_t>(end - p),
                                                       kLongestLine - std::min(kLongestLine, carry.size())));
                break;
            }
            const std::uint64_t next = pos + static_cast<std::uint64_t>(nl + 1 - buffer.get());
            bool more;
            if (carrying) {
                carry.append(p, std::min<std::size_t>(static_cast<std::size_t>(nl - p),
                                                       kLongestLine - std::min(kLongestLine, carry.size())));
                carrying = false;
                more = deliver(carry, carryFrom, next);
            } else {
                more = deliver(std::string_view(p, std::min<std::size_t>(static_cast<std::size_t>(nl - p), kLongestLine)),
                               at, next);
            }
            if (!more) return true;
            p = nl + 1;
        }
        pos += static_cast<std::uint64_t>(got);
    }
    if (carrying) deliver(carry, carryFrom, pos);
    return true;
}

std::string Escaped(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// A fixed text of the log (code, time, message): code page 932.
std::string DecodeText(std::string_view bytes) {
    if (platform::IsAscii(bytes)) return std::string(bytes);
    if (auto text = platform::Cp932ToUtf8(bytes)) return *text;
    return DecodeLogName(std::string(bytes));
}

}  // namespace

std::string DecodeLogName(const std::string& bytes) {
    if (platform::IsAscii(bytes)) return bytes;
    // The writer uses UTF-8 only for what code page 932 cannot hold; bytes
    // that read as such a text are that text, any other are code page 932
    // that happens to be valid UTF-8. Where both readings hold ("ﾏｲ" is CF B2,
    // UTF-8 for "ϲ"), half-width katakana decide, as for the program's files.
    if (platform::IsValidUtf8(bytes) && platform::ReadsAsUtf8(bytes) && !platform::Utf8ToCp932(bytes)) return bytes;
    if (auto text = platform::Cp932ToUtf8(bytes)) return *text;
    if (platform::IsValidUtf8(bytes)) return bytes;
    return Escaped(bytes);  // the file system's own bytes, valid in neither
}

LogLine DecodeLogLine(const std::string& raw) {
    std::string_view bytes = raw;
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    LogLine line;
    const int code = CodeOf(bytes);
    std::string_view fields[5];
    int n = 0;
    if (code >= 0) {
        std::size_t start = 0;
        while (n < 4) {
            const std::size_t tab = bytes.find('\t', start);
            if (tab == std::string_view::npos) break;
            fields[n++] = bytes.substr(start, tab - start);
            start = tab + 1;
        }
        fields[n] = bytes.substr(start);
    }
    if (code < 0 || n < 4) {
        line.message = DecodeLogName(std::string(bytes));
        return line;
    }
    line.result = true;
    line.failure = JobTally::IsFailureCode(code);
    line.code = std::string(fields[0]);
    line.time = DecodeText(fields[1]);
    line.path1 = DecodeLogName(std::string(fields[2]));
    line.path2 = DecodeLogName(std::string(fields[3]));
    // A "011" message names an extension, which is written as a path is.
    static const std::string prefix = platform::Utf8ToCp932(logmsg::kExtPrefix).value_or("");
    static const std::string suffix = platform::Utf8ToCp932(logmsg::kExtSuffix).value_or("");
    const std::string_view message = fields[4];
    if (code == 11 && message.size() >= prefix.size() + suffix.size() && StartsWith(message, prefix) &&
        message.substr(message.size() - suffix.size()) == suffix) {
        line.message = std::string(logmsg::kExtPrefix) +
                       DecodeLogName(std::string(message.substr(prefix.size(), message.size() - prefix.size() - suffix.size()))) +
                       logmsg::kExtSuffix;
    } else {
        line.message = DecodeText(message);
    }
    return line;
}

bool LogIndex::Build(const std::string& path, std::string* error) {
    path_ = path;
    blocks_.clear();
    size_ = 0;
    QFile file(fw::PathToQ(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = fw::FromQ(file.errorString());
        return false;
    }
    size_ = static_cast<std::uint64_t>(std::max<qint64>(0, file.size()));
    file.close();
    LogBlock* block = nullptr;
    const bool read = ForEachLine(path, 0, size_, [&](std::string_view line, std::uint64_t at, std::uint64_t next) {
        if (line.empty()) {
            if (block) block->end = next;
            return true;
        }
        if (StartsWith(line, kStart)) {
            blocks_.emplace_back();
            block = &blocks_.back();
            block->started = true;
            block->press = line.find("Press") != std::string_view::npos;
            block->begin = block->end = next;
            return true;
        }
        if (!block) {  // lines before any start marker
            blocks_.emplace_back();
            block = &blocks_.back();
            block->begin = at;
        }
        if (block->lines % kMarkEvery == 0) block->marks.push_back(at);
        ++block->lines;
        block->end = next;
        const int code = CodeOf(line);
        if (code >= 0) {
            if (JobTally::IsFailureCode(code)) {
                ++block->failures;
                block->failing.push_back(at);
            }
            if (code == 0) ++block->copied;
            if (block->startTime.empty()) {
                const std::size_t tab = line.find('\t', 4);
                if (tab != std::string_view::npos) block->startTime = DecodeText(line.substr(4, tab - 4));
            }
        } else if (StartsWith(line, kEnd)) {
            block->ended = true;
        }
        return true;
    });
    if (!read && error) *error = "read failed";
    return read;
}

std::uint64_t LogIndex::OffsetOfLine(std::size_t b, std::uint64_t n) const {
    const LogBlock& block = blocks_[b];
    if (n >= block.lines) return block.end;
    std::uint64_t offset = block.marks[n / kMarkEvery];
    std::uint64_t skip = n % kMarkEvery;
    if (skip == 0) return offset;
    ForEachLine(path_, offset, block.end, [&](std::string_view line, std::uint64_t at, std::uint64_t) {
        if (line.empty()) return true;
        if (skip == 0) {
            offset = at;
            return false;
        }
        --skip;
        return true;
    });
    return offset;
}

std::vector<LogLine> LogIndex::Lines(std::size_t b, std::uint64_t first, std::uint64_t count,
                                     bool failuresOnly) const {
    std::vector<LogLine> lines;
    if (b >= blocks_.size()) return lines;
    const LogBlock& block = blocks_[b];
    if (failuresOnly) {
        for (std::uint64_t i = first; i < block.failing.size() && i < first + count; ++i)
            ForEachLine(path_, block.failing[i], block.end, [&](std::string_view line, std::uint64_t, std::uint64_t) {
                lines.push_back(DecodeLogLine(std::string(line)));
                return false;
            });
        return lines;
    }
    if (first >= block.lines) return lines;
    ForEachLine(path_, OffsetOfLine(b, first), block.end, [&](std::string_view line, std::uint64_t, std::uint64_t) {
        if (line.empty()) return true;
        lines.push_back(DecodeLogLine(std::string(line)));
        return lines.size() < count;
    });
    return lines;
}

std::optional<std::uint64_t> LogIndex::Find(std::size_t b, std::uint64_t from, const std::string& text,
                                            bool failuresOnly) const {
    if (b >= blocks_.size() || text.empty()) return std::nullopt;
    const LogBlock& block = blocks_[b];
    const std::uint64_t count = failuresOnly ? block.failing.size() : block.lines;
    if (from >= count) return std::nullopt;
    // As written: a name in code page 932 or UTF-8, the fixed texts in code page 932.
    std::vector<std::string> forms{text};
    if (auto cp932 = platform::Utf8ToCp932(text); cp932 && *cp932 != text) forms.push_back(*cp932);
    std::uint64_t n = from;
    std::optional<std::uint64_t> found;
    const std::uint64_t start = failuresOnly ? block.failing[from] : OffsetOfLine(b, from);
    ForEachLine(path_, start, block.end, [&](std::string_view line, std::uint64_t, std::uint64_t) {
        if (line.empty()) return true;
        const bool counts = !failuresOnly || (CodeOf(line) >= 0 && JobTally::IsFailureCode(CodeOf(line)));
        if (!counts) return true;
        for (const std::string& form : forms) {
            if (line.find(form) != std::string_view::npos) {
                // Found in the bytes: make sure the decoded line shows it too, so a
                // code page 932 trail byte never makes a false match.
                const LogLine decoded = DecodeLogLine(std::string(line));
                const std::string shown =
                    decoded.code + "\t" + decoded.time + "\t" + decoded.path1 + "\t" + decoded.path2 + "\t" + decoded.message;
                if (shown.find(text) != std::string::npos) {
                    found = n;
                    return false;
                }
            }
        }
        ++n;
        return true;
    });
    return found;
}
