/*
 * Keeps a backup's result lines in the order they were added, whatever order the copies finish in.
 * Add and AddFile enter lines that are ready, while AddPending reserves a place that Complete
 * fills later, found by an id counted from the front of the queue. WriterLoop takes ready lines
 * off the front in runs, stops at the first pending one and writes with the lock released. The
 * mutex guards the queue, the ids and the flags. Without a writer thread, Add hands its line
 * straight to the log.
 */
#include "engine/OrderedLog.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"

namespace {
const std::size_t kWakeAfter = 64;
// Lines written in one write, at most.
const std::size_t kRunLines = 256;
// Applies without a writer thread only; the 100 ms wait in WriterLoop is a separate number.
const auto kMaxLag = std::chrono::milliseconds(100);
}  // namespace

OrderedLog::OrderedLog(const BackupJob& job, BackupLog& log, bool writerThread)
    : job_(job), log_(log), logOn_(job.logEnabled == 1), watched_(log.Watched()) {
    if (!writerThread) return;
    try {
        writer_ = std::thread(&OrderedLog::WriterLoop, this);
    } catch (const std::system_error&) {
        // No thread to be had: lines are written by the thread that adds them,
        // which then also has to do every copy itself (see CopyBackup).
    }
}

// Destroying a joinable std::thread ends the program, so the writer is joined here if Finish was
// not called before.
OrderedLog::~OrderedLog() { Finish(); }

void OrderedLog::Add(const char* code, std::string path1, std::string path2, const char* message) {
    const bool ok = std::strcmp(code, "000") == 0;
    if (!writer_.joinable()) {
        if (!ok) failed_ = true;
        const auto now = std::chrono::steady_clock::now();
        // The age of a run counts from its first line, so the clock restarts only when nothing is
        // gathered.
        if (log_.Gathered() == 0) firstGathered_ = now;
        log_.GatherResult(job_, code, path1, path2, message);
        if (log_.Gathered() >= kRunLines || now - firstGathered_ >= kMaxLag) log_.WriteGathered();
        return;
    }
    Line line;
    line.code = code;
    line.message = message;
    line.ready = true;
    if (logOn_) AppendResultPaths(line.own, path1, path2);
    if (watched_) {
        line.path1 = std::move(path1);
        line.path2 = std::move(path2);
    }
    Push(std::move(line));
}

void OrderedLog::MakePaths(Line& line, std::string_view paths, const std::string& dir1, const std::string& dir2,
                           const std::string& name) const {
    if (logOn_) {
        line.paths = paths;
        if (paths.empty()) {
            line.own.reserve(dir1.size() + dir2.size() + 2 * name.size() + 8);
            AppendResultPaths(line.own, dir1, dir2, name);
        }
    }
    if (watched_) {
        line.path1 = dir1 + "/" + name;
        line.path2 = dir2 + "/" + name;
    }
}

void OrderedLog::AddFile(const char* code, std::string_view paths, const std::string& dir1,
                         const std::string& dir2, const std::string& name, const char* message) {
    if (!writer_.joinable()) {
        Add(code, dir1 + "/" + name, dir2 + "/" + name, message);
        return;
    }
    Line line;
    line.code = code;
    line.message = message;
    line.ready = true;
    MakePaths(line, paths, dir1, dir2, name);
    Push(std::move(line));
}

void OrderedLog::Push(Line line) {
    const bool ok = std::strcmp(line.code, "000") == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) failed_ = true;
    lines_.push_back(std::move(line));
    LineReady(lines_.size() == 1);
}

std::uint64_t OrderedLog::AddPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back();
    // With firstId_ 10 and three lines queued, the new one is the fourth and gets 10 + 4 - 1 = 13.
    return firstId_ + lines_.size() - 1;
}

// The text is queued behind the lines that point into it, so it is released only after they are
// written.
void OrderedLog::Retain(std::shared_ptr<const std::string> text) {
    Line line;
    line.held = std::move(text);
    line.ready = true;
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    LineReady(lines_.size() == 1);
}

void OrderedLog::Complete(std::uint64_t id, bool ok, std::string_view paths, const std::string& dir1,
                          const std::string& dir2, const std::string& name) {
    Line made;
    MakePaths(made, paths, dir1, dir2, name);
    made.code = ok ? "000" : "006";
    made.message = ok ? logmsg::kSuccess : logmsg::kCopyFailed;
    made.ready = true;
    std::lock_guard<std::mutex> lock(mutex_);
    // A pending line stays in the queue, so its id is not below firstId_; a second Complete for
    // the same id could find it gone. Id 13 with firstId_ 12 is index 1.
    lines_[static_cast<std::size_t>(id - firstId_)] = std::move(made);
    if (!ok) failed_ = true;
    LineReady(id == firstId_);
}

// The writer is woken for a run of lines rather than for each one: waking a
// thread costs more than writing a line. While the adding thread waits for
// the backlog to shrink, a ready head wakes it at once.
void OrderedLog::LineReady(bool head) {
    // The caller holds mutex_. Lines are counted only while the writer waits, as it looks at the
    // queue again before its next wait anyway.
    if (writerWaiting_ && (++readySinceWake_ >= kWakeAfter || (head && addingWaits_))) {
        readySinceWake_ = 0;
        headReady_.notify_one();
    }
}

void OrderedLog::WriteReady() {
    if (!writer_.joinable()) log_.WriteGathered();
}

void OrderedLog::Copied(std::uint64_t bytes) { log_.Copied(bytes); }

std::size_t OrderedLog::Backlog() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

void OrderedLog::WaitBelow(std::size_t max) {
    std::unique_lock<std::mutex> lock(mutex_);
    addingWaits_ = true;
    headReady_.notify_one();
    // With a writer, max must be at least 1, since no size is below 0.
    space_.wait(lock, [&] { return lines_.size() < max || !writer_.joinable(); });
    addingWaits_ = false;
}

void OrderedLog::WriterLoop() {
    std::vector<Line> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writerWaiting_ = true;
            readySinceWake_ = 0;
            // Woken for runs of lines, but a ready line waits at most a moment,
            // so the file never lags far behind the copies.
            const auto due = [&] {
                // While finishing, the loop ends only once the queue is empty, so 300 ready lines
                // still go out as runs of 256 and 44.
                return (!lines_.empty() && lines_.front().ready) || (finishing_ && lines_.empty());
            };
            while (!headReady_.wait_for(lock, std::chrono::milliseconds(100), due)) {
            }
            writerWaiting_ = false;
            if (lines_.empty()) return;
            // Taken in runs, so the lock is not held while writing.
            while (!lines_.empty() && lines_.front().ready && batch.size() < kRunLines) {
                batch.push_back(std::move(lines_.front()));
                lines_.pop_front();
                ++firstId_;
            }
        }
        space_.notify_all();
        for (const Line& l : batch)
            if (l.code)
                log_.GatherMade(job_, l.code, l.own.empty() ? l.paths : std::string_view(l.own), watched_ ? &l.path1 : nullptr, watched_ ? &l.path2 : nullptr,
                                l.message);
        log_.WriteGathered();
        // Only now may retained texts go: the lines of this batch can point into them until the
        // write is done.
        batch.clear();
    }
}

void OrderedLog::Finish() {
    if (!writer_.joinable()) {
        log_.WriteGathered();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    headReady_.notify_one();
    // Does not return while a line is still pending.
    writer_.join();
}

bool OrderedLog::AllSucceeded() {
    // Copies still pending are not counted yet, so the answer is final only after Finish.
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}
