#pragma once
// The loop of a run over the rows of the entry list: each row whose pair is
// registered becomes a job, numbered, announced and handed to the engine; a
// stop is looked at before each row. The window's worker and the headless run
// both go through here.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/RunBackupJob.h"
#include "run/RunTallies.h"
#include "settings/EntryRows.h"

class EntryRegistry;
struct AppSettings;

namespace platform {
class WindowHandle;
}

enum class RunTake {
    All,     // every row, numbered by its position
    Ticked,  // the ticked rows, numbered among themselves
};

struct RunCallbacks {
    // The progress text, before each entry's job.
    std::function<void(const std::string& text)> status;
    // The same moment, with the entry's number among count and its job.
    std::function<void(int position, int count, const BackupJob& job)> starting;
    // After each entry's job.
    std::function<void(const BackupJob& job, const JobReport& report)> entryDone;
    // Runs one job; the engine's RunBackupJob when empty.
    std::function<int(const BackupJob& job, JobReport& report)> runJob;
};

// "ﾊﾞｯｸｱｯﾌﾟ中... (position/count) source".
std::string RunStatusText(int position, int count, const std::string& sourceDir);

// rows are the list's rows taken at the start of a run, or a settings file's.
// Reads the entries and the log settings directly: nothing may change them
// while the loop runs.
RunTallies RunRows(const EntryRegistry& entries, const AppSettings& settings, const std::vector<EntryRow>& rows,
                   RunTake take, const std::atomic<int>& stop, const RunCallbacks& callbacks,
                   platform::WindowHandle* stopDialogWindow = nullptr);
