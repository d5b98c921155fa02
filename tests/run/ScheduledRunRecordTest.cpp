// The record a scheduled run leaves, and the notice the window takes from it
// once: only for a failed run, only when the schedule started it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "run/ScheduledRunRecord.h"
#include "tests/support/TestFiles.h"

namespace {

// Points the record at a temporary state directory through the environment. That belongs to the
// whole process, so the caller's XDG_STATE_HOME is kept aside and put back after the test.
class ScheduledRunRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no record is written without a
        // temporary directory.
        ASSERT_TRUE(dir_.ok());
        const char* old = std::getenv("XDG_STATE_HOME");
        hadState_ = old != nullptr;
        // Copied into a string because the setenv below may make the pointer from getenv invalid.
        if (old) oldState_ = old;
        // The directory has a blank in its name and is not made here, so writing a record has to
        // cope with both.
        setenv("XDG_STATE_HOME", (dir_ / "state dir").c_str(), 1);
        unsetenv("BRENNICK_SCHEDULED_RUN");
        // The notice shows local time; with UTC the fixed 1797825600 reads as 2026/12/21 04:00 on
        // every machine. tzset makes the C library take up the new zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (hadState_) setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
        unsetenv("BRENNICK_SCHEDULED_RUN");
        unsetenv("TZ");
        tzset();
    }
    std::string Path() const { return dir_ / "state dir/Brennick/last-scheduled-run"; }

    testsupport::TempDir dir_{"brennick-record"};
    bool hadState_ = false;
    std::string oldState_;
};

// The environment variable decides: the same call leaves no file without it and a record with it.
// The line break in the summary comes back as a blank.
TEST_F(ScheduledRunRecordTest, OnlyARunTheScheduleStartedLeavesARecord) {
    EXPECT_EQ(ScheduledRunRecordPath(), Path());
    RecordScheduledRun(1, "by hand");
    EXPECT_FALSE(std::ifstream(Path()).good()) << "a run from a terminal is seen there";

    setenv("BRENNICK_SCHEDULED_RUN", "1", 1);
    RecordScheduledRun(1, "entries run 2, files copied 3, failed 1\nsecond line");
    ScheduledRunRecord record;
    ASSERT_TRUE(ReadScheduledRunRecord(Path(), record));
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.summary, "entries run 2, files copied 3, failed 1 second line");
    EXPECT_GT(record.time, 0);
    const std::string text = testsupport::ReadFile(Path());
    // Time, status and summary take one line each, which makes three line breaks; one kept inside
    // the summary would make a fourth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "a line break in the summary stays in its line";
}

// Taking the notice uses it up, so a second call on the same record returns an empty text. Writing
// a new record makes a failure tellable again, while status 0 gives no notice at all.
TEST_F(ScheduledRunRecordTest, AFailedRunIsToldOnceAndASuccessNever) {
    ASSERT_TRUE(WriteScheduledRunRecord(Path(), {1797825600, 1, "entries run 1, failed 2"}));
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path()),
              "前回の自動ﾊﾞｯｸｱｯﾌﾟは失敗しました (2026/12/21(月) 04:00、終了ｺｰﾄﾞ 1): entries run 1, failed 2");
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path()), "") << "told once";
    // The next failure is news again; a success is none.
    ASSERT_TRUE(WriteScheduledRunRecord(Path(), {1797825660, 2, "settings file not found: /h/a.Brennick"}));
    EXPECT_NE(TakeFailedScheduledRunNotice(Path()).find("終了ｺｰﾄﾞ 2): settings file not found"), std::string::npos);
    ASSERT_TRUE(WriteScheduledRunRecord(Path(), {1797825720, 0, "entries run 1, failed 0"}));
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path()), "");
}

// A start record alone does not tell a dead run from a live one; the lock does.
// RecordScheduledRunStart leaves this process holding it, so the record at Path() counts as still
// going.
TEST_F(ScheduledRunRecordTest, ARunThatDiedIsToldAndOneStillGoingIsNot) {
    setenv("BRENNICK_SCHEDULED_RUN", "1", 1);
    RecordScheduledRunStart();
    ScheduledRunRecord record;
    ASSERT_TRUE(ReadScheduledRunRecord(Path(), record));
    EXPECT_EQ(record.status, kScheduledRunGoing);
    // This process is the run: it holds the lock, the lock file's second opener waits and gives up.
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path()), "") << "still going";

    // Killed: the start record stays, its lock is free.
    ASSERT_TRUE(WriteScheduledRunRecord(Path() + "-dead", {1797825600, kScheduledRunGoing, ""}));
    // The record beside it has its own path, so the lock held by this process does not cover it.
    // The text names the start time but no exit code, since a run that died left none.
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path() + "-dead"),
              "前回の自動ﾊﾞｯｸｱｯﾌﾟは最後まで実行されませんでした (2026/12/21(月) 04:00 に開始)");
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path() + "-dead"), "");
}

TEST_F(ScheduledRunRecordTest, AMissingOrDamagedRecordSaysNothing) {
    EXPECT_EQ(TakeFailedScheduledRunNotice(Path()), "");
    // In turn: an empty file, a text without keys, a time that is no number, a missing time, and a
    // status of 9999 with no summary. The call before the loop covers the case of no file.
    for (const char* text : {"", "garbage", "time=x\nstatus=1\n", "status=1\nsummary=s\n", "time=5\nstatus=9999\n"}) {
        ASSERT_TRUE(testsupport::WriteFile(Path(), text));
        EXPECT_EQ(TakeFailedScheduledRunNotice(Path()), "") << text;
    }
}

}  // namespace
