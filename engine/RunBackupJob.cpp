#include "engine/RunBackupJob.h"

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CompressBackup.h"
#include "engine/CopyBackup.h"

int RunBackupJob(BackupJob job) {
    BackupLog log;
    // A log that cannot be opened (or is held by another program) means this
    // job runs without one; nothing is reported.
    if (job.logEnabled == 1 && !log.OpenForAppend(job.logPath)) job.logEnabled = 0;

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
    return result;
}
