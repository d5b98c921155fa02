#include "engine/BackupLog.h"

#include <cerrno>

#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "engine/BackupJob.h"
#include "lha/Cp932.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace {
// The C locale's names, whatever the user's locale is.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The code page 932 form of a message, converted once per thread: the same few
// messages make up most of a log.
const std::optional<std::string>& EncodedMessage(std::string_view message) {
    thread_local std::map<std::string, std::optional<std::string>, std::less<>> cache;
    auto it = cache.find(message);
    if (it == cache.end()) it = cache.emplace(std::string(message), platform::Utf8ToCp932(message)).first;
    return it->second;
}

void AppendMessage(std::string& out, std::string_view text);

// A message that is one of the constants, by its address: most lines of a
// run carry the same one.
void AppendConstMessage(std::string& out, const char* message) {
    thread_local const char* last = nullptr;
    thread_local const std::optional<std::string>* encoded = nullptr;
    if (message != last) {
        last = message;
        encoded = platform::IsAscii(message) ? nullptr : &EncodedMessage(message);
    }
    if (encoded && *encoded)
        out += **encoded;
    else
        AppendMessage(out, message);
}

void AppendMessage(std::string& out, std::string_view text) {
    // ASCII is the same in code page 932 (every code is).
    if (platform::IsAscii(text)) {
        out += text;
        return;
    }
    const std::optional<std::string>& cp = EncodedMessage(text);
    if (cp) {
        out += *cp;
        return;
    }
    // A "011" message names an extension from the settings: that name is
    // encoded as a path is, and the fixed text around it stays code page 932.
    const std::string_view prefix(logmsg::kExtPrefix), suffix(logmsg::kExtSuffix);
    if (text.size() >= prefix.size() + suffix.size() && text.substr(0, prefix.size()) == prefix &&
        text.substr(text.size() - suffix.size()) == suffix) {
        out += *EncodedMessage(logmsg::kExtPrefix);
        out += platform::EncodeForFile(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
        out += *EncodedMessage(logmsg::kExtSuffix);
        return;
    }
    out += text;
}

// Most names are printable ASCII without a backslash, which escaping and
// encoding leave as they are.
bool IsPlainName(const std::string& name) {
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '\\') return false;
    }
    return true;
}

// Those are appended without a copy.
void AppendName(std::string& out, const std::string& name) {
    if (IsPlainName(name))
        out += name;
    else
        out += platform::EncodeForFile(EscapeLogName(name));
}

// dir "/" name as AppendName would append it, without making the path where
// neither part needs escaping or encoding.
void AppendPath(std::string& out, const std::string& dir, const std::string& name) {
    if (IsPlainName(dir) && IsPlainName(name)) {
        out += dir;
        out += '/';
        out += name;
        return;
    }
    AppendName(out, dir + "/" + name);
}

}  // namespace

std::string EscapeLogName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    const bool utf8 = platform::IsValidUtf8(name);
    std::string out;
    out.reserve(name.size());
    auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    auto at = [&name](std::size_t i) {
        return i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
    };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = at(i);
        if (c < 0x20 || c == 0x7F) {
            hex(c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (utf8) {
            const std::size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            const bool c1 = c == 0xC2 && at(i + 1) <= 0x9F;
            const bool separator = c == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9);
            for (std::size_t k = 0; k < len; ++k) {
                if (c1 || separator)
                    hex(at(i + k));
                else
                    out += name[i + k];
            }
            i += len;
        } else if (lha::IsCp932Pair(name, i)) {
            out.append(name, i, 2);
            i += 2;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

namespace {
const std::string& LogTimeText() {
    platform::LocalTime t = platform::CurrentLocalTime();
    // Most lines of a run fall in the same second as the one before.
    thread_local platform::LocalTime lastTime{0, 0, 0, 0, 0, 0, 0};
    thread_local std::string lastText;
    if (t.second == lastTime.second && t.minute == lastTime.minute && t.hour == lastTime.hour &&
        t.day == lastTime.day && t.month == lastTime.month && t.year == lastTime.year &&
        t.weekday == lastTime.weekday)
        return lastText;
    const char* month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
    const char* weekday = (t.weekday >= 0 && t.weekday <= 6) ? kWeekdays[t.weekday] : "???";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %02d %s %02d:%02d:%02d %d", month, t.day, weekday, t.hour,
                  t.minute, t.second, t.year);
    lastTime = t;
    lastText = buf;
    return lastText;
}
}  // namespace

std::string FormatLogTime() { return LogTimeText(); }

int BackupLog::OpenForAppend(const std::string& path) {
    heldByAnother_ = false;
    if (path.empty()) return 0;
    const platform::FsResult r = file_.Open(path);
    heldByAnother_ = !r && r.error == EWOULDBLOCK;
    return r ? 1 : 0;
}

int BackupLog::Close() {
    const int written = WriteGathered();
    return file_.Close() && written ? 1 : 0;
}

void BackupLog::Abort() {
    WriteGathered();
    file_.Abort();
}

int BackupLog::WriteLine(const BackupJob& job, const std::string& text) {
    WriteGathered();
    if (watcher_) watcher_->Line(text);
    if (job.logEnabled != 1) return 1;
    // Line by line: one name in an archiver's report that code page 932
    // cannot hold leaves the other lines in code page 932.
    std::string bytes;
    bytes.reserve(text.size() + 16);
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        bytes += platform::EncodeForFile(std::string_view(text).substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        bytes += '\n';
        start = nl + 1;
    }
    return WriteBytes(job, bytes);
}

int BackupLog::WriteBytes(const BackupJob& job, const std::string& bytes) {
    if (job.logEnabled != 1) return 1;
    // The text and its CR LF in one write: a failed write loses at most that line.
    std::string line;
    line.reserve(bytes.size() + 2);
    line += bytes;
    line += "\r\n";
    return file_.Write(line.data(), line.size()) ? 1 : 0;
}

int BackupLog::WriteResult(const BackupJob& job, const std::string& code,
                           const std::string& path1, const std::string& path2,
                           const std::string& message) {
    tally_.Count(code);
    if (watcher_) watcher_->Result(code, path1, path2, message);
    return WriteResultLine(job, code, path1, path2, message);
}

int BackupLog::WriteResult(const BackupJob& job, const char* code, const std::string& path1,
                           const std::string& path2, const char* message) {
    const std::string codeText(code);
    tally_.Count(codeText);
    if (watcher_) watcher_->Result(codeText, path1, path2, message);
    return WriteResultLine(job, codeText, path1, path2, message);
}

namespace {
// code TAB time TAB path1 TAB path2 TAB message CR LF.
void AppendResultLine(std::string& line, std::string_view code, const std::string& path1,
                      const std::string& path2, std::string_view message) {
    AppendResultFields(line, code, LogTimeText(), path1, path2, message, AppendMessage, AppendName);
    line += "\r\n";
}
}  // namespace

int BackupLog::WriteResultLine(const BackupJob& job, std::string_view code, const std::string& path1,
                               const std::string& path2, std::string_view message) {
    if (job.logEnabled != 1) return 1;
    WriteGathered();
    // Made in one buffer kept by the writing thread, CR LF included, and
    // written in one write: a failed write loses at most that line.
    thread_local std::string line;
    line.clear();
    AppendResultLine(line, code, path1, path2, message);
    return file_.Write(line.data(), line.size()) ? 1 : 0;
}

void BackupLog::GatherResult(const BackupJob& job, const char* code, const std::string& path1,
                             const std::string& path2, const char* message) {
    const std::string codeText(code);
    tally_.Count(codeText);
    if (watcher_) watcher_->Result(codeText, path1, path2, message);
    if (job.logEnabled != 1) return;
    AppendResultLine(gathered_, codeText, path1, path2, message);
    gatheredEnds_.push_back(gathered_.size());
}

void AppendResultPaths(std::string& out, const std::string& dir1, const std::string& dir2,
                       const std::string& name) {
    out += '\t';
    AppendPath(out, dir1, name);
    out += '\t';
    AppendPath(out, dir2, name);
    out += '\t';
}

void AppendResultPaths(std::string& out, const std::string& path1, const std::string& path2) {
    out += '\t';
    AppendName(out, path1);
    out += '\t';
    AppendName(out, path2);
    out += '\t';
}

void BackupLog::GatherMade(const BackupJob& job, const char* code, std::string_view paths,
                           const std::string* path1, const std::string* path2, const char* message) {
    tally_.Count(code);
    if (watcher_) watcher_->Result(code, path1 ? *path1 : std::string(), path2 ? *path2 : std::string(), message);
    if (job.logEnabled != 1) return;
    if (gatheredEnds_.empty()) runTime_ = LogTimeText();
    AppendMessage(gathered_, code);
    gathered_ += '\t';
    gathered_ += runTime_;
    gathered_ += paths;
    AppendConstMessage(gathered_, message);
    gathered_ += "\r\n";
    gatheredEnds_.push_back(gathered_.size());
}

int BackupLog::WriteGathered() {
    if (gatheredEnds_.empty()) return 1;
    std::size_t written = 0;
    int ok = file_.Write(gathered_.data(), gathered_.size(), &written) ? 1 : 0;
    if (!ok) {
        // The line the error fell in keeps what was written of it; each
        // line after it is tried again on its own.
        std::size_t start = 0;
        for (const std::size_t end : gatheredEnds_) {
            if (start > written && !file_.Write(gathered_.data() + start, end - start)) ok = 0;
            start = end;
        }
    }
    gathered_.clear();
    gatheredEnds_.clear();
    return ok;
}
