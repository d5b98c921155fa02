// The progress line of one entry: its text, and the totals counted beside a
// real job under the entry's rules.

#include "run/EntryProgress.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#include "tests/support/TestFiles.h"

namespace {

TEST(ProgressTextTest, ShowsDoneOfTotalRateAndTimeLeft) {
    struct Case {
        const char* name;
        ProgressFigures f;
        const char* text;
    };
    auto figures = [](bool compressed, std::uint64_t files, std::uint64_t bytes, bool known, std::uint64_t filesTotal,
                      std::uint64_t bytesTotal, double seconds, std::uint64_t copied = ~0ull) {
        ProgressFigures f;
        f.filesCopied = copied == ~0ull ? files : copied;
        f.position = 2;
        f.count = 5;
        f.compressed = compressed;
        f.filesDone = files;
        f.bytesDone = bytes;
        f.totalsKnown = known;
        f.filesTotal = filesTotal;
        f.bytesTotal = bytesTotal;
        f.seconds = seconds;
        return f;
    };
    const std::uint64_t MiB = 1024 * 1024;
    const std::vector<Case> cases = {
        {"every file copied so far: the slower of the files' and the bytes' pace",
         figures(false, 1200, 12 * MiB, true, 1500, 40 * MiB, 2),
         "(2/5) 1200/1500 files, 12.0 MiB/40.0 MiB, 6.0 MiB/s, 0:05 left"},
        {"every file copied so far, the files slower", figures(false, 1200, 12 * MiB, true, 6000, 40 * MiB, 2),
         "(2/5) 1200/6000 files, 12.0 MiB/40.0 MiB, 6.0 MiB/s, 0:08 left"},
        {"most files up to date: the files' pace alone", figures(false, 1200, 1 * MiB, true, 2400, 40 * MiB, 2, 10),
         "(2/5) 1200/2400 files, 1.0 MiB/40.0 MiB, 512.0 KiB/s, 0:02 left"},
        {"still counting", figures(false, 1200, 12 * MiB, false, 3000, 30 * MiB, 2),
         "(2/5) 1200 files, 12.0 MiB, 6.0 MiB/s, counting"},
        {"nothing done yet: no estimate", figures(false, 0, 0, true, 10, 4096, 0),
         "(2/5) 0/10 files, 0 B/4.0 KiB, 0 B/s"},
        {"an hour and more left", figures(false, 1, MiB, true, 9, 7200 * MiB + MiB, 1),
         "(2/5) 1/9 files, 1.0 MiB/7.03 GiB, 1.0 MiB/s, 2:00:00 left"},
        {"a compressed entry packs in one call", figures(true, 0, 0, true, 4000, 40 * MiB, 12),
         "(2/5) packing 4000 files, 40.0 MiB, 0:12"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressText(c.f), c.text) << c.name;
}

// The count follows the entry's depth and extensions, and the last line
// drawn shows the job's files done of that total.
TEST(EntryProgressTest, CountsTheFilesTheWalkMeetsAndEndsWithAllDone) {
    testsupport::TempDir dir("brennick-progress");
    const std::string src = dir / "src";
    testsupport::WriteFile(src + "/a.txt", "12345");
    testsupport::WriteFile(src + "/b.tmp", "left out");
    testsupport::WriteFile(src + "/sub/c.txt", "123");
    testsupport::WriteFile(src + "/sub/deep/d.txt", "beyond the depth");
    BackupJob job;
    job.sourceDir = src;
    job.destDir = dir / "dst";
    job.makeDestDir = 1;
    job.backupSubDirs = 1;
    job.subDirDepth = 1;
    job.excludedExts = {"tmp"};

    std::vector<std::string> drawn;
    EntryProgress progress([&](const std::string& text) { drawn.push_back(text); });
    progress.Start(job, 1, 1);
    JobReport report;
    RunBackupJob(job, report, &progress);
    progress.Finish();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.front().rfind("(1/1) 0", 0), 0u) << drawn.front();
    // Three files met (one excluded), eight bytes of the two copied.
    EXPECT_EQ(drawn.back().rfind("(1/1) 3/3 files, 8 B/8 B, ", 0), 0u) << drawn.back();
    EXPECT_NE(drawn.back().find(" left"), std::string::npos) << drawn.back();
}

// The figures an entry's progress draws, kept for the test to wait on.
class DrawnFigures {
public:
    std::function<void(const ProgressFigures&)> Drawer() {
        return [this](const ProgressFigures& f) {
            std::lock_guard<std::mutex> lock(mutex_);
            drawn_.push_back(f);
            known_.notify_all();
        };
    }
    // The first figures with the totals known; false after 20 s without them.
    bool WaitForTotals(ProgressFigures& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!known_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !drawn_.empty() && drawn_.back().totalsKnown; }))
            return false;
        out = drawn_.back();
        return true;
    }
    ProgressFigures Last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return drawn_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable known_;
    std::vector<ProgressFigures> drawn_;
};

// The last backup inside its source is not part of what the next run
// handles: the total is the files the run then handles, however long the
// count had before the job began.
TEST(EntryProgressTest, TheTotalLeavesOutADestinationInsideItsSource) {
    testsupport::TempDir dir("brennick-progress");
    const std::string src = dir / "src";
    for (int i = 0; i < 20; ++i) testsupport::WriteFile(src + "/f" + std::to_string(i) + ".txt", "0123456789");
    BackupJob job;
    job.sourceDir = src;
    job.destDir = src + "/backup";
    job.makeDestDir = 1;
    job.backupSubDirs = 1;
    job.subDirDepth = -1;

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run, over the first run's backup");
        DrawnFigures drawn;
        EntryProgress progress(drawn.Drawer());
        progress.Start(job, 1, 1);
        {
            // The count has its whole say before the job starts.
            ProgressFigures counted;
            ASSERT_TRUE(drawn.WaitForTotals(counted));
            EXPECT_EQ(counted.filesTotal, 20u);
            EXPECT_EQ(counted.bytesTotal, 200u);
        }
        JobReport report;
        RunBackupJob(job, report, &progress);
        progress.Finish();
        EXPECT_EQ(report.tally.Of(0), 20u);
        const ProgressFigures last = drawn.Last();
        EXPECT_EQ(last.filesDone, 20u);
        EXPECT_EQ(last.filesTotal, 20u);
        EXPECT_EQ(last.bytesTotal, 200u);
        EXPECT_EQ(ProgressText(last).rfind("(1/1) 20/20 files, 200 B/200 B, ", 0), 0u) << ProgressText(last);
    }
}

// A compressed entry counts what the archiver's own walk takes: the archive
// it replaces inside its source, a pipe it leaves out and an excluded
// extension in another case are not in the total; a link is, with no bytes.
TEST(EntryProgressTest, ACompressedTotalIsWhatTheArchiverTakes) {
    testsupport::TempDir dir("brennick-progress");
    const std::string src = dir / "src";
    for (int i = 0; i < 5; ++i) testsupport::WriteFile(src + "/sub/f" + std::to_string(i) + ".txt", "0123456789");
    testsupport::WriteFile(src + "/B.TMP", "excluded");
    testsupport::WriteFile(src + "/backup/old.lzh", "the archive this run replaces");
    std::filesystem::create_symlink("sub/f0.txt", src + "/link");
    ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0600), 0);
    BackupJob job;
    job.sourceDir = src;
    job.destDir = src + "/backup";
    job.compress = 1;
    job.archiveName = "old";
    job.excludedExts = {"tmp"};

    DrawnFigures drawn;
    EntryProgress progress(drawn.Drawer());
    progress.Start(job, 1, 1);
    ProgressFigures counted;
    ASSERT_TRUE(drawn.WaitForTotals(counted));
    EXPECT_EQ(counted.filesTotal, 6u);
    EXPECT_EQ(counted.bytesTotal, 50u);
    progress.Finish();
}

}  // namespace
