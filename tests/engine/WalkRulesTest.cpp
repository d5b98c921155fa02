// The count a copy entry's progress is measured against, side by side with
// the dry run and the real run over the same tree: all three walk by one set
// of rules, so the count is the number of file lines both runs write, and its
// bytes are what the real run copies.

#include "engine/WalkRules.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "EngineTestSupport.h"
#include "engine/CountFiles.h"
#include "engine/RunBackupJob.h"
#include "platform/FileSystem.h"

namespace enginetest {
namespace {

// The file lines of a job, by the codes that name one file each.
class FileLines : public LogWatcher {
public:
    void Line(const std::string&) override {}
    void Result(const std::string& code, const std::string& path1, const std::string&, const std::string&) override {
        if (!JobTally::IsFileCode(JobTally::CodeNumber(code))) return;
        ++files;
        paths.push_back(path1);
    }
    std::uint64_t files = 0;
    std::vector<std::string> paths;
};

class WalkRulesTest : public JobTest {};

TEST_F(WalkRulesTest, CountDryRunAndRunHandleTheSameFiles) {
    struct Case {
        const char* name;
        std::function<void(const std::string& s, const std::string& d, BackupJob& jb)> setUp;
        std::uint64_t files;  // what all three must come to
    };
    const std::vector<Case> cases = {
        {"the destination inside its source, there before the run",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             for (int i = 0; i < 20; ++i) WriteFile(s + "/f" + std::to_string(i), "0123456789");
             jb.destDir = s + "/bk";
             for (int i = 0; i < 20; ++i) WriteFile(s + "/bk/f" + std::to_string(i), "last run");
         },
         20},
        {"the destination deeper inside its source, made by the run",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a.txt", "a");
             WriteFile(s + "/sub/b.txt", "bb");
             jb.destDir = s + "/sub/bk";
         },
         2},
        {"links: to a file, to a directory (never followed), dangling",
         [](const std::string& s, const std::string&, BackupJob&) {
             WriteFile(s + "/sub/f.txt", "f");
             fs::create_symlink("f.txt", s + "/sub/flink");
             fs::create_directory_symlink("..", s + "/sub/up");
             fs::create_symlink("missing", s + "/dangling");
         },
         4},
        {"a FIFO: met, one line, never copied",
         [](const std::string& s, const std::string&, BackupJob&) {
             WriteFile(s + "/a.txt", "abc");
             ASSERT_EQ(mkfifo((s + "/pipe").c_str(), 0600), 0);
         },
         2},
        {"excluded extensions in mixed case: counted files, no bytes",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/Report.TXT", "left out");
             WriteFile(s + "/b.Tmp", "left out");
             WriteFile(s + "/README", "left out");
             WriteFile(s + "/keep.doc", "kept");
             WriteFile(s + "/old.data/inside", "no extension: the dot is the directory's");
             jb.excludedExts = {"txt", "tmp", "<nothing>"};
         },
         5},
        {"subdirectories off",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a", "a");
             WriteFile(s + "/sub/b", "b");
             jb.backupSubDirs = 0;
         },
         1},
        {"depth 0",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a", "a");
             WriteFile(s + "/sub/b", "b");
             jb.subDirDepth = 0;
         },
         1},
        {"depth 1: a sub-subdirectory is passed over",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a", "a");
             WriteFile(s + "/sub/b", "b");
             WriteFile(s + "/sub/deeper/c", "c");
             jb.subDirDepth = 1;
         },
         2},
        {"no limit",
         [](const std::string& s, const std::string&, BackupJob&) {
             WriteFile(s + "/a", "a");
             WriteFile(s + "/sub/deeper/c", "c");
         },
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = dir / ("src" + std::to_string(n)), d = dir / ("dst" + std::to_string(n));
        ++n;
        fs::create_directories(s);
        BackupJob j = job;
        j.sourceDir = s;
        j.destDir = d;
        j.logEnabled = 0;
        j.makeDestDir = 1;
        j.backupSubDirs = 1;
        j.subDirDepth = -1;
        c.setUp(s, d, j);

        CopyCount count;
        ASSERT_TRUE(CountCopyFiles(j, count));
        FileLines dry, real;
        JobReport dryReport, realReport;
        j.dryRun = 1;
        RunBackupJob(j, dryReport, &dry);
        j.dryRun = 0;
        RunBackupJob(j, realReport, &real);
        EXPECT_EQ(count.files, c.files);
        EXPECT_EQ(dry.files, c.files);
        EXPECT_EQ(real.files, c.files);
        EXPECT_EQ(count.bytes, realReport.tally.bytesCopied);
        for (const std::string& p : real.paths) EXPECT_EQ(p.find(j.destDir + "/"), std::string::npos) << p;

        // Again over what the run left, which now holds the backup itself
        // where it lies inside the source.
        ASSERT_TRUE(CountCopyFiles(j, count));
        FileLines again;
        JobReport againReport;
        RunBackupJob(j, againReport, &again);
        EXPECT_EQ(count.files, c.files) << "second run";
        EXPECT_EQ(again.files, c.files) << "second run";
    }
}

// A count that starts before the run has made its destination inside the
// source still leaves it out: it is known by its name once it is there.
TEST_F(WalkRulesTest, ADestinationMadeWhileTheCountRunsIsLeftOut) {
    WriteFile(src + "/a", "a");
    WriteFile(src + "/sub/b", "b");
    job.destDir = src + "/sub/bk";
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    // The run makes the destination and copies into it as the count lists the source.
    platform::testhooks::SetAfterListingRead([&](const std::string& listed) {
        if (listed != src) return;
        WriteFile(src + "/sub/bk/a", "a");
        WriteFile(src + "/sub/bk/sub/b", "b");
    });
    CopyCount count;
    EXPECT_TRUE(CountCopyFiles(job, count));
    platform::testhooks::SetAfterListingRead({});
    EXPECT_EQ(count.files, 2u);
    EXPECT_EQ(count.bytes, 2u);
}

TEST_F(WalkRulesTest, AStoppedCountSaysSo) {
    WriteFile(src + "/a", "a");
    std::atomic<bool> stop{true};
    CopyCount count;
    EXPECT_FALSE(CountCopyFiles(job, count, &stop));
    EXPECT_TRUE(CountCopyFiles(job, count));
    EXPECT_EQ(count.files, 1u);
}

}  // namespace
}  // namespace enginetest
