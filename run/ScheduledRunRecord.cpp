/*
 * Keeps a small text record of the last scheduled run and decides whether a window should report
 * it. The run calls RecordScheduledRunStart first, which takes a lock and writes a "going" record,
 * and RecordScheduledRun last, which replaces that record with the real status.
 * TakeFailedScheduledRunNotice reads the record later, probes the lock to tell a running job from
 * a dead one, and notes beside the record what it has told. Problems with these files are not
 * reported; they cost the record or the notice.
 */
#include "run/ScheduledRunRecord.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/ScheduleInstaller.h"
#include "platform/ScheduleText.h"
#include "platform/SettingsLocation.h"

namespace {

const char kToldSuffix[] = ".told";
const char kLockSuffix[] = ".lock";

// Held by a scheduled run for its whole life; the lock goes with the process.
platform::AppendFile g_runLock;


// A whole number in base 10, with an optional minus; false for anything else.
bool ParseNumber(const std::string& text, long long& out) {
    // The minus counts as a sign only when something follows it, so a lone "-" fails the digit
    // test below.
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() > 19) return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    out = text[0] == '-' ? -n : n;
    return true;
}

}  // namespace

std::string ScheduledRunRecordPath() {
    const std::string state = platform::UserStateHome();
    return state.empty() ? std::string() : state + "/Brennick/last-scheduled-run";
}

bool StartedBySchedule() {
    const char* value = std::getenv(platform::kScheduledRunVariable);
    return value && std::string(value) == "1";
}

bool WriteScheduledRunRecord(const std::string& path, const ScheduledRunRecord& r) {
    if (path.empty() || !platform::MakeSettingsDirectory(path)) return false;
    // The reader takes one field per line, so a summary holding a line break and then "status=0"
    // would be read back as a second status.
    std::string summary = r.summary;
    for (char& c : summary)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string text = "time=" + std::to_string(r.time) + "\nstatus=" + std::to_string(r.status) +
                             "\nsummary=" + summary + "\n";
    return static_cast<bool>(platform::WriteFileAtomically(path, text, 0600));
}

bool ReadScheduledRunRecord(const std::string& path, ScheduledRunRecord& r) {
    std::string text;
    if (path.empty() || !platform::ReadWholeFile(path, text)) return false;
    // Parsed into a local record, so the caller's record is unchanged whenever this returns false.
    ScheduledRunRecord read;
    bool haveTime = false, haveStatus = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Split at the first '=', so a summary may hold more of them: "summary=a=b" gives "a=b".
        // Lines without one and unknown keys are passed over.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        long long n = 0;
        if (key == "time" && ParseNumber(value, n)) {
            read.time = n;
            haveTime = true;
        } else if (key == "status" && ParseNumber(value, n) && n >= -255 && n <= 255) {
            // The range lets kScheduledRunGoing through. A status such as 300 is skipped, and with
            // no other status line the whole record is refused.
            read.status = static_cast<int>(n);
            haveStatus = true;
        } else if (key == "summary") {
            read.summary = value;
        }
    }
    if (!haveTime || !haveStatus) return false;
    r = read;
    return true;
}

void RecordScheduledRunStart() {
    if (!StartedBySchedule()) return;
    const std::string path = ScheduledRunRecordPath();
    if (path.empty() || !platform::MakeSettingsDirectory(path)) return;
    // The lock comes before the record: in the other order a window could find the going record
    // with its lock still free and report a live run as dead.
    if (!g_runLock.Open(path + kLockSuffix)) return;  // without the lock, "going" could never be told from "died"
    (void)WriteScheduledRunRecord(
        path, ScheduledRunRecord{static_cast<long long>(std::time(nullptr)), kScheduledRunGoing, std::string()});
}

void RecordScheduledRun(int status, const std::string& summary) {
    if (!StartedBySchedule()) return;
    // The journal or cron's mail has the run's output; a failure here only costs the notice.
    (void)WriteScheduledRunRecord(ScheduledRunRecordPath(),
                                  ScheduledRunRecord{static_cast<long long>(std::time(nullptr)), status, summary});
}

std::string FailedRunNotice(const ScheduledRunRecord& r) {
    // A going record is written with an empty summary and its start time, hence the separate
    // wording without an exit status.
    if (r.status == kScheduledRunGoing)
        return "前回の自動ﾊﾞｯｸｱｯﾌﾟは最後まで実行されませんでした (" + platform::LocalTimeText(r.time) + " に開始)";
    std::string text = "前回の自動ﾊﾞｯｸｱｯﾌﾟは失敗しました (" + platform::LocalTimeText(r.time) +
                       "、終了ｺｰﾄﾞ " + std::to_string(r.status) + ")";
    if (!r.summary.empty()) text += ": " + r.summary;
    return text;
}

std::string TakeFailedScheduledRunNotice(const std::string& path) {
    ScheduledRunRecord record;
    if (!ReadScheduledRunRecord(path, record) || record.status == 0) return std::string();
    if (record.status == kScheduledRunGoing) {
        // Still going while its run holds the lock; a free lock means it died.
        platform::AppendFile lock;
        if (!lock.Open(path + kLockSuffix)) return std::string();
        // Opened only as a probe and not kept: a scheduled run that finds the lock taken writes no
        // going record.
        lock.Abort();
    }
    const std::string toldPath = path + kToldSuffix;
    std::string told;
    long long toldTime = 0;
    // The time identifies the run: with "1000" in the told file a record of time 1000 stays quiet,
    // and a later failure at 2000 is told. A missing or unreadable told file counts as not told.
    if (platform::ReadWholeFile(toldPath, told) && ParseNumber(told.substr(0, told.find('\n')), toldTime) && toldTime == record.time)
        return std::string();
    // Told once: written before it is shown, so a second window started at once stays quiet.
    if (!platform::WriteFileAtomically(toldPath, std::to_string(record.time) + "\n", 0600)) return std::string();
    // Reached only once the mark is written. If that fails the notice is held back, and a later
    // call can try the same record again.
    return FailedRunNotice(record);
}
