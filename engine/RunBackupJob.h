#pragma once
// The run of one entry: opens the log, writes the job's block around the copy
// or compressed backup, closes the log. Returns the engine's result (1 = full
// success, 0 = something was not backed up).

struct BackupJob;

int RunBackupJob(BackupJob job);
