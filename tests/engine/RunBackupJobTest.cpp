/*
 * Runs whole backup jobs between two scratch folders and checks what each leaves behind: the
 * return value, the copied files, the log and the report. The fixture gives the job its log path,
 * so the job opens and closes the log itself, and the tests read it back through LogLines and
 * Fields. A job's block in the log is a start marker, its result lines, a summary line if it
 * failed, an end marker and an empty line. The two JobTally tests at the end run no job and check
 * only how codes are parsed, counted and classed.
 */
#include "engine/RunBackupJob.h"

#include <sys/stat.h>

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
        // Must follow the base SetUp, which fills in logPath.
        job.logPath = logPath;
    }
    void TearDown() override {
        // One test points the library search at a directory that does not exist. Resetting it here
        // also covers a test that a failed ASSERT ends early.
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
    // The last five bytes are the final '<' of the end marker, its CR LF, and the CR LF of the
    // empty line.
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
    // Jobs append to the log, so without this the earlier block would still be there and the count
    // of five would fail. The source is still the missing one, yet 008 is expected and not 002:
    // the library failure is what gets reported.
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

    // Removed before each further run, so that finding the file afterwards proves that run copied
    // it.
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
    // Stays open across the job's run; closed any earlier, it would no longer be holding the log.
    ASSERT_TRUE(other.Open(job.logPath));
    other.Write("theirs", 6);
    fs::remove(dst + "/a");
    EXPECT_EQ(RunBackupJob(job), 1);
    EXPECT_TRUE(fs::exists(dst + "/a"));
    other.Close();
    EXPECT_EQ(ReadFile(job.logPath), "theirs");
}

// The report counts every result line by its code, with or without a log, and
// the bytes the copies wrote.
TEST_F(RunBackupJobTest, ReportCountsEachCodeAndTheBytesCopied) {
    WriteFile(src + "/new.txt", "12345");
    WriteFile(src + "/old.txt", "abc");
    WriteFile(src + "/skip.tmp", "zz");
    ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0600), 0);  // a FIFO cannot be copied: 006
    WriteFile(dst + "/old.txt", "abc");
    SetMtime(src + "/old.txt", 1000);
    // The destination copy is newer than the source, so with compareFileTime on, old.txt is not
    // copied.
    SetMtime(dst + "/old.txt", 2000);
    job.compareFileTime = 1;
    job.excludedExts = {"tmp"};

    for (int logOn : {1, 0}) {
        // Makes new.txt a new file again in the second round, so that both rounds must give the
        // same counts.
        fs::remove(dst + "/new.txt");
        job.logEnabled = logOn;
        JobReport report;
        // The pipe alone fails the job, although the other files were handled normally.
        EXPECT_EQ(RunBackupJob(job, report), 0);
        EXPECT_EQ(report.result, 0);
        const JobTally& t = report.tally;
        EXPECT_EQ(t.Of(0), 1u) << logOn;
        EXPECT_EQ(t.Of(3), 1u) << logOn;
        EXPECT_EQ(t.Of(5), 1u) << logOn;
        EXPECT_EQ(t.Of(6), 1u) << logOn;
        EXPECT_EQ(t.Failed(), 1u) << logOn;
        // Only the five bytes of new.txt count; old.txt and skip.tmp are passed over and add
        // nothing.
        EXPECT_EQ(t.bytesCopied, 5u) << logOn;
        EXPECT_FALSE(report.logNotOpened);
    }

    // The log cannot be opened: the job still counts, and says so.
    job.logEnabled = 1;
    job.logPath = dir / "no/such/dir/log.txt";
    fs::remove(dst + "/new.txt");
    JobReport report;
    RunBackupJob(job, report);
    EXPECT_TRUE(report.logNotOpened);
    EXPECT_EQ(report.tally.Of(0), 1u);
}

TEST(JobTallyTest, FailureCodesAreEveryCodeButCopiedExcludedAndAsNew) {
    for (int code = 0; code < JobTally::kCodes; ++code) {
        const bool normal = code == 0 || code == 3 || code == 5 || code == 11;
        EXPECT_EQ(JobTally::IsFailureCode(code), !normal) << code;
    }
    JobTally t;
    // The first four are counted. "999" has the right form but is out of range, "00" and "0001"
    // have the wrong length, and "abc" is not a number.
    for (const char* code : {"000", "013", "001", "011", "999", "00", "abc", "0001"}) t.Count(code);
    EXPECT_EQ(t.Of(0), 1u);
    EXPECT_EQ(t.Of(1), 1u);
    EXPECT_EQ(t.Of(11), 1u);
    EXPECT_EQ(t.Of(13), 1u);
    EXPECT_EQ(t.Failed(), 2u) << "only 001 and 013; the malformed codes are not counted";
}

TEST(JobTallyTest, FileCodesAreTheLinesOfOneFileEach) {
    for (int code = 0; code < JobTally::kCodes; ++code)
        EXPECT_EQ(JobTally::IsFileCode(code), code == 0 || (code >= 3 && code <= 6)) << code;
    EXPECT_FALSE(JobTally::IsFileCode(-1));
    EXPECT_EQ(JobTally::CodeNumber("006"), 6);
    EXPECT_EQ(JobTally::CodeNumber("013"), 13);
    // "014" is the first number past the last code, and "-01" is three characters long, so a check
    // of length alone would let it through.
    for (const char* bad : {"014", "999", "00", "abc", "0001", "", "-01"})
        EXPECT_EQ(JobTally::CodeNumber(bad), -1) << bad;
}
