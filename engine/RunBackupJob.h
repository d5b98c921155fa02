#pragma once
// The run of one entry: opens the log, writes the job's block around the copy
// or compressed backup, closes the log. Returns the engine's result (1 = full
// success, 0 = something was not backed up).

#include "engine/JobTally.h"

struct BackupJob;
class LogWatcher;

// What a run of one entry hands back besides its result.
struct JobReport {
    int result = 0;
    JobTally tally;
    // Logging was on but the log could not be opened, so the job ran without one.
    bool logNotOpened = false;
    // ... because another run holds it.
    bool logHeld = false;
};

int RunBackupJob(BackupJob job);
int RunBackupJob(BackupJob job, JobReport& report);
// watcher (not owned, may be null) sees every line of the job's block.
int RunBackupJob(BackupJob job, JobReport& report, LogWatcher* watcher);
