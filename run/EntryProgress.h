#pragma once
// The progress of one entry's job for a terminal: files done and bytes copied
// of the entry's total, the rate and the time left. The totals are counted on a
// thread of their own beside the job, so counting never delays the first
// file; until they are known the line shows what is done without a total.
// The line is handed to draw when the job starts, about five times a second
// while it runs, and once more when it ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/BackupLog.h"

struct BackupJob;

namespace platform {
class DirHandle;
}

struct ProgressFigures {
    int position = 0, count = 0;  // the entry's number in the run
    bool compressed = false;
    std::uint64_t filesDone = 0, bytesDone = 0;  // bytes: those copied
    std::uint64_t filesCopied = 0;
    bool totalsKnown = false;
    std::uint64_t filesTotal = 0, bytesTotal = 0;
    double seconds = 0;  // since the entry started
    std::string sourceDir;
    // A compressed entry: what the archiver has read so far (the process's
    // own read count since the entry began), as near as can be seen from
    // outside the library, which reports nothing while it works.
    std::uint64_t bytesRead = 0;
};

// "1.0 MiB", "512.0 KiB", "7.03 GiB".
std::string FormatBytes(std::uint64_t bytes);
// "0:05", "2:00:00".
std::string FormatClock(double seconds);
// The time the entry likely still takes; negative when it cannot be told yet.
double SecondsLeft(const ProgressFigures& f);

// "(2/5) 1200/4000 files, 12.0/40.0 MiB, 6.0 MiB/s, 0:05 left"; without the
// totals "(2/5) 1200 files, 12.0 MiB, 6.0 MiB/s, counting"; a compressed entry
// "(2/5) packing 4000 files, 40.0 MiB, 0:12".
std::string ProgressText(const ProgressFigures& f);

// One counting for both front ends: the terminal draws ProgressText of the
// figures, the window its own texts.
class EntryProgress : public LogWatcher {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit EntryProgress(std::function<void(const std::string& text)> draw);
    explicit EntryProgress(std::function<void(const ProgressFigures& figures)> draw, Clock clock = {});
    ~EntryProgress() override;
    EntryProgress(const EntryProgress&) = delete;
    EntryProgress& operator=(const EntryProgress&) = delete;

    // Before the job: starts the count and the redraws.
    void Start(const BackupJob& job, int position, int count);
    // After the job: the last redraw; the count stops if it has not ended.
    void Finish();

    void Line(const std::string&) override {}
    void Copied(std::uint64_t bytes) override { bytesDone_ += bytes; }
    void Result(const std::string& code, const std::string& path1, const std::string& path2,
                const std::string& message) override;

private:
    void Count(BackupJob job);
    void Tick();
    void Draw();

    std::function<void(const ProgressFigures&)> draw_;
    Clock clock_;
    ProgressFigures base_;
    std::uint64_t readAtStart_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::uint64_t> filesDone_{0}, filesCopied_{0}, bytesDone_{0}, filesTotal_{0}, bytesTotal_{0};
    std::atomic<bool> totalsKnown_{false}, stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread counter_, ticker_;
};
