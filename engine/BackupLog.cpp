#include "engine/BackupLog.h"

#include <cstdio>

#include "engine/BackupJob.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace {
// The C locale's names, whatever the user's locale is.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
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
    std::string bytes = platform::EncodeForFile(text);
    if (!file_.Write(bytes.data(), bytes.size())) return 0;
    if (!file_.Write("\r\n", 2)) return 0;
    return 1;
}

int BackupLog::WriteResult(const BackupJob& job, const std::string& code,
                           const std::string& path1, const std::string& path2,
                           const std::string& message) {
    std::string line;
    line.reserve(code.size() + path1.size() + path2.size() + message.size() + 40);
    line += code;
    line += '\t';
    line += FormatLogTime();
    line += '\t';
    line += path1;
    line += '\t';
    line += path2;
    line += '\t';
    line += message;
    return WriteLine(job, line);
}
