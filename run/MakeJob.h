#pragma once
// The job of one row: its two directories, the entry's rules and the three log
// settings of the document.

#include "engine/BackupJob.h"

class CBrennickDoc;
struct BackupEntry;

namespace platform {
class WindowHandle;
}

BackupJob MakeJob(const CBrennickDoc& doc, const BackupEntry& entry, const std::string& sourceDir,
                  const std::string& destDir, platform::WindowHandle* stopDialogWindow);
