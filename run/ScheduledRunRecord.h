#pragma once
// The record a scheduled run leaves of itself in the user's state directory
// ($XDG_STATE_HOME/Brennick/last-scheduled-run): when it ended, its exit status
// and its summary line. The window reads it at its next start and says once,
// in its status bar, that the run failed.

#include <string>

// The status of a record written as the run starts: going, or ended without
// a word (killed, the machine stopped) when no run holds the record's lock.
constexpr int kScheduledRunGoing = -1;

struct ScheduledRunRecord {
    long long time = 0;  // seconds since the epoch, when the run ended (or started)
    int status = 0;      // the headless run's exit status, or kScheduledRunGoing
    std::string summary;
};

// "" when the user has no state directory (no HOME).
std::string ScheduledRunRecordPath();

// Whether the schedule started this process (its unit or crontab line sets a variable).
bool StartedBySchedule();

// Written whole or not at all: a reader never sees half a record.
bool WriteScheduledRunRecord(const std::string& path, const ScheduledRunRecord& record);
bool ReadScheduledRunRecord(const std::string& path, ScheduledRunRecord& record);

// The headless run's first step when the schedule started it: a record that
// says the run is going, and a lock on it held until the process ends.
void RecordScheduledRunStart();
// The headless run's last step: records the run when the schedule started it.
void RecordScheduledRun(int status, const std::string& summary);

// The status-bar text for a failed record.
std::string FailedRunNotice(const ScheduledRunRecord& record);
// The notice of the record at path when that run failed, or ended without a
// record of its end, and has not been told
// yet; marks it told (beside the record, which the window never rewrites, so a
// run ending meanwhile is not lost). "" when there is nothing to tell.
std::string TakeFailedScheduledRunNotice(const std::string& path);
