#include "engine/RunBackupJob.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"

using namespace enginetest;

namespace {

const std::string kStartNormal = "//\tStart Normal Backup >>>>>>>>>>";
const std::string kEndNormal = "//\tEnd Normal Backup <<<<<<<<<<";

class RunBackupJobTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        job.logPath = logPath;
    }
    void TearDown() override {
        platform::testhooks::SetLibrarySearch("", true);
        JobTest::TearDown();
    }
};

}  // namespace

TEST_F(RunBackupJobTest, CopyJobBlock) {
    WriteFile(src + "/a", "1");
    WriteFile(src + "/b", "2");
    EXPECT_EQ(RunBackupJob(job), 1);
    std::vector<std::string> lines = LogLines(job.logPath);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kStartNormal);
    EXPECT_EQ(Fields(lines[1])[0], "000");
    EXPECT_EQ(Fields(lines[2])[0], "000");
    EXPECT_EQ(lines[3], kEndNormal);
    EXPECT_EQ(lines[4], "");
    const std::string bytes = ReadFile(job.logPath);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "<\r\n\r\n");
}

TEST_F(RunBackupJobTest, FailedJobGetsTheSummaryLine) {
    job.sourceDir = dir / "missing";
    EXPECT_EQ(RunBackupJob(job), 0);
    std::vector<std::string> lines = LogLines(job.logPath);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kStartNormal);
    EXPECT_EQ(Fields(lines[1])[0], "002");
    EXPECT_EQ(lines[2], logmsg::kSummary);
    EXPECT_EQ(lines[3], kEndNormal);
    EXPECT_EQ(lines[4], "");

    // A compressed job that cannot load its library: the same shape.
    platform::testhooks::SetLibrarySearch("/nonexistent-dir", false);
    fs::remove(job.logPath);
    job.compress = 1;
    EXPECT_EQ(RunBackupJob(job), 0);
    lines = LogLines(job.logPath);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "//\tStart Press Backup >>>>>>>>>>");
    EXPECT_EQ(Fields(lines[1])[0], "008");
    EXPECT_EQ(lines[2], logmsg::kSummary);
    EXPECT_EQ(lines[3], "//\tEnd Press Backup <<<<<<<<<<");
}

TEST_F(RunBackupJobTest, ThreeJobsAppendThreeBlocksToEarlierContent) {
    WriteFile(job.logPath, "earlier line\r\n");
    WriteFile(src + "/a", "1");
    for (int i = 0; i < 3; ++i) RunBackupJob(job);
    std::vector<std::string> lines = LogLines(job.logPath);
    ASSERT_EQ(lines.size(), 1u + 3 * 4);
    EXPECT_EQ(lines[0], "earlier line");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[1 + 4 * i], kStartNormal);
        EXPECT_EQ(Fields(lines[2 + 4 * i])[0], "000");
        EXPECT_EQ(lines[3 + 4 * i], kEndNormal);
        EXPECT_EQ(lines[4 + 4 * i], "");
    }
}

TEST_F(RunBackupJobTest, WithoutALogTheBackupStillRuns) {
    WriteFile(src + "/a", "1");

    job.logEnabled = 0;
    EXPECT_EQ(RunBackupJob(job), 1);
    EXPECT_FALSE(fs::exists(job.logPath)) << "logging off neither creates nor touches the log";
    EXPECT_TRUE(fs::exists(dst + "/a"));

    fs::remove(dst + "/a");
    job.logEnabled = 1;
    job.logPath = dir / "no/such/dir/log.txt";
    EXPECT_EQ(RunBackupJob(job), 1);
    EXPECT_TRUE(fs::exists(dst + "/a"));
    EXPECT_FALSE(fs::exists(dir / "no"));

    // A log held by another program: this job runs without it, and the other
    // program's content is left as it was.
    job.logPath = dir / "held.txt";
    platform::AppendFile other;
    ASSERT_TRUE(other.Open(job.logPath));
    other.Write("theirs", 6);
    fs::remove(dst + "/a");
    EXPECT_EQ(RunBackupJob(job), 1);
    EXPECT_TRUE(fs::exists(dst + "/a"));
    other.Close();
    EXPECT_EQ(ReadFile(job.logPath), "theirs");
}
