#pragma once
// The job of one row: its two directories, the entry's rules and the three log
// settings of the application settings.

#include "engine/BackupJob.h"

struct AppSettings;
struct BackupEntry;

namespace platform {
class WindowHandle;
}

BackupJob MakeJob(const AppSettings& settings, const BackupEntry& entry, const std::string& sourceDir,
                  const std::string& destDir, platform::WindowHandle* stopDialogWindow);
