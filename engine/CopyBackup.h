#pragma once
// Copy backup: copies the job's source tree file by file into its destination,
// one result line per file met. Returns 1 when every file was copied, else 0.

struct BackupJob;
class BackupLog;

int CopyBackup(const BackupJob& job, BackupLog& log);

namespace testhooks {
// The largest level whose lines' paths are made as it is read (0: every
// line makes its own); a negative n restores the default.
void SetLevelTextLimit(long n);
}  // namespace testhooks
