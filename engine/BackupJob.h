#pragma once
// Everything the engine needs to back up one entry: a flat value, copied deeply.

#include <string>
#include <vector>

namespace platform {
class WindowHandle;
}

struct BackupJob {
    std::string sourceDir;
    std::string destDir;
    int logEnabled = 0;
    std::string logPath;
    int logMaxSize = 1000;  // travels with the job; nothing enforces it
    int backupSubDirs = 0;
    int subDirDepth = 0;
    int makeDestDir = 0;
    int compareFileTime = 0;
    std::vector<std::string> excludedExts;
    int compress = 0;
    std::string archiveName;
    int autoArchiveName = 0;
    // 1: decide every file as a real run does and change nothing, no log
    // file either; the lines go only to the log's watcher.
    int dryRun = 0;
    // Not owned: the stop dialog of the running run, or null.
    platform::WindowHandle* stopDialogWindow = nullptr;
};
