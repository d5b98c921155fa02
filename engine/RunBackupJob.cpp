#include "engine/RunBackupJob.h"

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CompressBackup.h"
#include "engine/CopyBackup.h"

#include <utility>

int RunBackupJob(BackupJob job) {
    JobReport report;
    return RunBackupJob(std::move(job), report);
}

int RunBackupJob(BackupJob job, JobReport& report) { return RunBackupJob(std::move(job), report, nullptr); }

int RunBackupJob(BackupJob job, JobReport& report, LogWatcher* watcher) {
    report = JobReport();
    BackupLog log;
    log.Watch(watcher);
    // A dry run writes no log: its block goes to the watcher alone.
    if (job.dryRun == 1) job.logEnabled = 0;
    // A log that cannot be opened (or is held by another program) means this
    // job runs without one; the log itself reports nothing.
    if (job.logEnabled == 1 && !log.OpenForAppend(job.logPath)) {
        job.logEnabled = 0;
        report.logNotOpened = true;
        report.logHeld = log.HeldByAnother();
    }

    int result;
    if (job.compress == 1) {
        log.WriteLine(job, "//\tStart Press Backup >>>>>>>>>>");
        result = CompressBackup(job, log);
        if (result == 0) log.WriteLine(job, logmsg::kSummary);
        log.WriteLine(job, "//\tEnd Press Backup <<<<<<<<<<");
    } else {
        log.WriteLine(job, "//\tStart Normal Backup >>>>>>>>>>");
        result = CopyBackup(job, log);
        if (result == 0) log.WriteLine(job, logmsg::kSummary);
        log.WriteLine(job, "//\tEnd Normal Backup <<<<<<<<<<");
    }
    log.WriteLine(job, "");

    if (job.logEnabled == 1 && log.Close() == 0) log.Abort();
    report.result = result;
    report.tally = log.Tally();
    return result;
}
