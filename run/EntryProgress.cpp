#include "run/EntryProgress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "engine/ArchivePlan.h"
#include "engine/BackupJob.h"
#include "engine/CountFiles.h"
#include "engine/JobTally.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/ThreadPriority.h"

namespace {

// The bytes this process has read so far ("rchar"), 0 where that cannot be read.
std::uint64_t ProcessBytesRead() {
    std::FILE* f = std::fopen("/proc/self/io", "re");
    if (!f) return 0;
    std::uint64_t n = 0;
    char line[128];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "rchar: %" SCNu64, &n) == 1) break;
    std::fclose(f);
    return n;
}

}  // namespace

std::string FormatBytes(std::uint64_t n) {
    char buf[32];
    if (n < 1024)
        std::snprintf(buf, sizeof buf, "%" PRIu64 " B", n);
    else if (n < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(n) / 1024);
    else if (n < 1024ull * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(n) / (1024 * 1024));
    else
        std::snprintf(buf, sizeof buf, "%.2f GiB", static_cast<double>(n) / (1024.0 * 1024 * 1024));
    return buf;
}

std::string FormatClock(double seconds) {
    const auto s = static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
    return buf;
}

double SecondsLeft(const ProgressFigures& f) {
    if (!f.totalsKnown || f.filesDone == 0 || f.seconds <= 0) return -1;
    // By the files' pace. While every file so far was copied, the rest will
    // likely be too, so the bytes' pace counts where it is slower (a few large
    // files at the end); files found up to date add no bytes, so then the
    // bytes cannot tell.
    const double rate = static_cast<double>(f.bytesDone) / f.seconds;
    const double filesLeft = f.filesTotal > f.filesDone ? static_cast<double>(f.filesTotal - f.filesDone) : 0;
    double left = filesLeft * f.seconds / static_cast<double>(f.filesDone);
    if (filesLeft > 0 && rate > 0 && f.filesCopied == f.filesDone) {
        const std::uint64_t bytesLeft = f.bytesTotal > f.bytesDone ? f.bytesTotal - f.bytesDone : 0;
        left = std::max(left, static_cast<double>(bytesLeft) / rate);
    }
    return left;
}

std::string ProgressText(const ProgressFigures& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d/%d) ", f.position, f.count);
    std::string text = buf;
    if (f.compressed) {
        text += "packing";
        if (f.totalsKnown) {
            std::snprintf(buf, sizeof buf, " %" PRIu64 " files, ", f.filesTotal);
            text += buf + FormatBytes(f.bytesTotal) + ",";
        }
        return text + " " + FormatClock(f.seconds);
    }
    std::snprintf(buf, sizeof buf, "%" PRIu64, f.filesDone);
    text += buf;
    if (f.totalsKnown) {
        std::snprintf(buf, sizeof buf, "/%" PRIu64, f.filesTotal);
        text += buf;
    }
    text += " files, " + FormatBytes(f.bytesDone);
    if (f.totalsKnown) text += "/" + FormatBytes(f.bytesTotal);
    const double rate = f.seconds > 0 ? static_cast<double>(f.bytesDone) / f.seconds : 0;
    text += ", " + FormatBytes(static_cast<std::uint64_t>(rate)) + "/s";
    if (!f.totalsKnown) return text + ", counting";
    const double left = SecondsLeft(f);
    if (left < 0) return text;
    return text + ", " + FormatClock(left) + " left";
}

EntryProgress::EntryProgress(std::function<void(const std::string&)> draw)
    : EntryProgress(std::function<void(const ProgressFigures&)>(
          [draw = std::move(draw)](const ProgressFigures& f) { draw(ProgressText(f)); })) {}

EntryProgress::EntryProgress(std::function<void(const ProgressFigures&)> draw, Clock clock)
    : draw_(std::move(draw)), clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {}

EntryProgress::~EntryProgress() { Finish(); }

void EntryProgress::Start(const BackupJob& job, int position, int count) {
    Finish();
    base_ = ProgressFigures();
    base_.position = position;
    base_.count = count;
    base_.compressed = job.compress == 1;
    base_.sourceDir = job.sourceDir;
    filesDone_ = filesCopied_ = bytesDone_ = filesTotal_ = bytesTotal_ = 0;
    totalsKnown_ = false;
    stop_ = false;
    ending_ = false;
    start_ = clock_();
    if (base_.compressed) readAtStart_ = ProcessBytesRead();
    Draw();
    counter_ = std::thread(&EntryProgress::Count, this, job);
    ticker_ = std::thread(&EntryProgress::Tick, this);
}

void EntryProgress::Finish() {
    if (!ticker_.joinable()) return;
    stop_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    counter_.join();
    // A job that ended before its count did (a short job, or one that failed
    // at once): what it did is then the whole of it.
    if (!totalsKnown_) {
        filesTotal_ = std::max(filesTotal_.load(), filesDone_.load());
        bytesTotal_ = std::max(bytesTotal_.load(), bytesDone_.load());
        totalsKnown_ = true;
    }
    Draw();
}

void EntryProgress::Result(const std::string& code, const std::string& path1, const std::string&,
                           const std::string&) {
    if (!JobTally::IsFileCode(JobTally::CodeNumber(code))) return;
    ++filesDone_;
    if (code == "000" && !path1.empty()) ++filesCopied_;
}

void EntryProgress::Count(BackupJob job) {
    // Only on time the job leaves over, so that the count never slows it.
    platform::RunThisThreadWhenIdle();
    if (job.compress != 1) {
        CopyCount count;
        const bool whole = CountCopyFiles(job, count, &stop_);
        filesTotal_ = count.files;
        bytesTotal_ = count.bytes;
        if (whole) totalsKnown_ = true;
        return;
    }
    // A compressed entry: what the archiver's own walk will take, the archive
    // it writes left out.
    const ArchiveTree tree(job, true, &stop_);
    filesTotal_ = tree.Files() < 0 ? 0 : static_cast<std::uint64_t>(tree.Files());
    bytesTotal_ = tree.Bytes();
    if (!stop_) totalsKnown_ = true;
}

void EntryProgress::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return ending_; })) {
        lock.unlock();
        Draw();
        lock.lock();
    }
}

void EntryProgress::Draw() {
    ProgressFigures f = base_;
    f.filesDone = filesDone_;
    f.filesCopied = filesCopied_;
    f.bytesDone = bytesDone_;
    f.totalsKnown = totalsKnown_;
    f.filesTotal = filesTotal_;
    f.bytesTotal = bytesTotal_;
    f.seconds = std::chrono::duration<double>(clock_() - start_).count();
    if (f.compressed) {
        const std::uint64_t read = ProcessBytesRead();
        // An update reads the old archive too: never more than the tree holds.
        f.bytesRead = read > readAtStart_ ? read - readAtStart_ : 0;
        if (f.totalsKnown) f.bytesRead = std::min(f.bytesRead, f.bytesTotal);
    }
    draw_(f);
}
