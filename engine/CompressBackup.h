#pragma once
// Compressed backup: packs the job's source tree into one LHA archive in its
// destination through the archiver library UnLha32. Returns 1 when the
// library reported success, else 0.

#include <string>

struct BackupJob;
class BackupLog;

int CompressBackup(const BackupJob& job, BackupLog& log);

// Replaces every "\r\n\r\n" by "\r\n" in one left-to-right pass, so three line
// ends in a row become two.
std::string CollapseBlankLines(const std::string& text);
