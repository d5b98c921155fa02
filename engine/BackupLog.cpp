#include "engine/BackupLog.h"

#include <cstdio>
#include <map>
#include <optional>

#include "engine/BackupJob.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace {
// The C locale's names, whatever the user's locale is.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The code page 932 form of a message, converted once per thread: the same few
// messages make up most of a log.
const std::optional<std::string>& EncodedMessage(const std::string& message) {
    thread_local std::map<std::string, std::optional<std::string>> cache;
    auto it = cache.find(message);
    if (it == cache.end()) it = cache.emplace(message, platform::Utf8ToCp932(message)).first;
    return it->second;
}

}  // namespace

std::string FormatLogTime() {
    platform::LocalTime t = platform::CurrentLocalTime();
    const char* month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
    const char* weekday = (t.weekday >= 0 && t.weekday <= 6) ? kWeekdays[t.weekday] : "???";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %02d %s %02d:%02d:%02d %d", month, t.day, weekday, t.hour,
                  t.minute, t.second, t.year);
    return buf;
}

int BackupLog::OpenForAppend(const std::string& path) {
    if (path.empty()) return 0;
    return file_.Open(path) ? 1 : 0;
}

int BackupLog::Close() { return file_.Close() ? 1 : 0; }

void BackupLog::Abort() { file_.Abort(); }

int BackupLog::WriteLine(const BackupJob& job, const std::string& text) {
    if (job.logEnabled != 1) return 1;
    return WriteBytes(job, platform::EncodeForFile(text));
}

int BackupLog::WriteBytes(const BackupJob& job, const std::string& bytes) {
    if (job.logEnabled != 1) return 1;
    if (!file_.Write(bytes.data(), bytes.size())) return 0;
    if (!file_.Write("\r\n", 2)) return 0;
    return 1;
}

int BackupLog::WriteResult(const BackupJob& job, const std::string& code,
                           const std::string& path1, const std::string& path2,
                           const std::string& message) {
    tally_.Count(code);
    if (job.logEnabled != 1) return 1;
    const std::string time = FormatLogTime();
    // Code page 932 is stateless and the fields meet at ASCII tabs, so the
    // line converts exactly when every field does, to the fields' conversions
    // joined; otherwise the whole line keeps its own bytes.
    std::optional<std::string> p1 = platform::Utf8ToCp932(path1);
    std::optional<std::string> p2 = p1 ? platform::Utf8ToCp932(path2) : std::nullopt;
    const std::optional<std::string>& msg = EncodedMessage(message);
    std::optional<std::string> c = platform::Utf8ToCp932(code);
    const bool converted = c && p1 && p2 && msg;

    std::string line;
    line.reserve(code.size() + path1.size() + path2.size() + message.size() + 40);
    line += converted ? *c : code;
    line += '\t';
    line += time;
    line += '\t';
    line += converted ? *p1 : path1;
    line += '\t';
    line += converted ? *p2 : path2;
    line += '\t';
    line += converted ? *msg : message;
    return WriteBytes(job, line);
}
