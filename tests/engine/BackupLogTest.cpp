#include "engine/BackupLog.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/BackupJob.h"
#include "platform/FileSystem.h"

using namespace enginetest;

namespace {

class BackupLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testhooks::SetFixedLocalTime(kFixedTime);
        job.logEnabled = 1;
        logPath = dir / "log.txt";
    }
    void TearDown() override { platform::testhooks::SetFixedLocalTime(std::nullopt); }

    TempDir dir;
    BackupJob job;
    std::string logPath;
};

}  // namespace

TEST_F(BackupLogTest, ResultLineBytesAreExact) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    EXPECT_EQ(log.WriteResult(job, "000", "/src/a.txt", "/dst/a.txt", logmsg::kSuccess), 1);
    ASSERT_EQ(log.Close(), 1);

    // "バックアップに成功しました。" in code page 932.
    const std::string message =
        "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xc9\x90\xac\x8c\xf7\x82\xb5\x82\xdc"
        "\x82\xb5\x82\xbd\x81\x42";
    EXPECT_EQ(ReadFile(logPath),
              "000\tMar 05 Mon 09:07:03 2001\t/src/a.txt\t/dst/a.txt\t" + message + "\r\n");
}

TEST_F(BackupLogTest, TimeFieldKeepsItsWidthPattern) {
    struct Case {
        platform::LocalTime time;
        const char* text;
    } cases[] = {
        {{2001, 3, 5, 1, 9, 7, 3}, "Mar 05 Mon 09:07:03 2001"},
        {{1999, 12, 31, 5, 23, 59, 59}, "Dec 31 Fri 23:59:59 1999"},
        {{2024, 1, 1, 1, 0, 0, 0}, "Jan 01 Mon 00:00:00 2024"},
        {{2030, 9, 14, 6, 12, 5, 9}, "Sep 14 Sat 12:05:09 2030"},
    };
    for (const Case& c : cases) {
        platform::testhooks::SetFixedLocalTime(c.time);
        EXPECT_EQ(FormatLogTime(), c.text);
    }
}

TEST_F(BackupLogTest, EachLineIsEncodedOnItsOwn) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    log.WriteLine(job, "ﾚﾃﾞｨ");              // code page 932 holds it: one byte each
    log.WriteLine(job, "ﾚﾃﾞｨ 😀");           // it does not: UTF-8, nothing replaced
    log.WriteLine(job, std::string("\xFF\xFE", 2));  // a name valid in neither: as it is
    log.WriteLine(job, "");
    log.Close();
    EXPECT_EQ(ReadFile(logPath), "\xDA\xC3\xDE\xA8\r\n"
                                 "ﾚﾃﾞｨ 😀\r\n"
                                 "\xFF\xFE\r\n"
                                 "\r\n");
}

TEST_F(BackupLogTest, LoggingOffOrClosedFileWritesNothingAndGoesOn) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    BackupJob off = job;
    off.logEnabled = 0;
    EXPECT_EQ(log.WriteLine(off, "never"), 1);
    off.logEnabled = 2;  // only exactly 1 means on
    EXPECT_EQ(log.WriteResult(off, "000", "a", "b", "c"), 1);
    log.Close();
    EXPECT_EQ(ReadFile(logPath), "");

    // A write error is swallowed: the caller just gets 0.
    BackupLog closed;
    EXPECT_EQ(closed.WriteLine(job, "lost"), 0);
}

TEST_F(BackupLogTest, OpenAppendsNeverTruncatesAndRefusesASecondOpener) {
    WriteFile(logPath, "earlier\r\n");
    BackupLog first;
    ASSERT_EQ(first.OpenForAppend(logPath), 1);
    first.WriteLine(job, "one");
    BackupLog second;
    EXPECT_EQ(second.OpenForAppend(logPath), 0);
    first.Close();
    EXPECT_EQ(ReadFile(logPath), "earlier\r\none\r\n");

    BackupLog bad;
    EXPECT_EQ(bad.OpenForAppend(""), 0);
    EXPECT_EQ(bad.OpenForAppend(dir / "missing/log.txt"), 0);
}

TEST_F(BackupLogTest, AResultLineIsConvertedWholeOrNotAtAll) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    const std::string jp = "/写真/a.jpg";
    const std::string emoji = "/😀/a.jpg";
    const std::string raw("/\xFF/a", 4);
    log.WriteResult(job, "000", jp, jp, logmsg::kSuccess);
    log.WriteResult(job, "000", jp, emoji, logmsg::kSuccess);
    log.WriteResult(job, "006", raw, jp, logmsg::kCopyFailed);
    log.Close();
    const std::string time = "\tMar 05 Mon 09:07:03 2001\t";
    auto cp = [](const std::string& s) { return *platform::Utf8ToCp932(s); };
    EXPECT_EQ(ReadFile(logPath),
              "000" + time + cp(jp) + "\t" + cp(jp) + "\t" + cp(logmsg::kSuccess) + "\r\n" +
              "000" + time + jp + "\t" + emoji + "\t" + logmsg::kSuccess + "\r\n" +
              "006" + time + raw + "\t" + jp + "\t" + logmsg::kCopyFailed + "\r\n");
}
