// A run started by the schedule leaves its record through the real program:
// a failed entry, a settings file that has gone, and a run by hand that leaves none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ProgramRunner.h"
#include "run/ScheduledRunRecord.h"
#include "tests/support/TestFiles.h"

namespace {

class ScheduledRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        unsetenv("BRENNICK_SCHEDULED_RUN");
    }
    platform::ProgramResult Run(const std::string& file) {
        return platform::RunProgram({std::string(BRENNICK_PROGRAM), "--run-all", file});
    }
    std::string Settings(const std::string& from) {
        const std::string file = dir_ / "設定 a.Brennick";
        EXPECT_TRUE(testsupport::WriteFile(
            file, "[BkupDir0001]\r\nBase_BkupFromDir=" + from + "\r\nBase_BkupToDir=" + (dir_ / "dst") +
                      "\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=3\r\nBase_MkDir=1\r\nBase_CmpFileTime=1\r\n"
                      "File_NoBkupExt=\r\nPress_PressBkup=0\r\nPress_PressFileName=\r\nPress_AutoFileName=0\r\n"
                      "Checked=1\r\n"));
        return file;
    }
    std::string RecordPath() const { return dir_ / "state/Brennick/last-scheduled-run"; }

    testsupport::TempDir dir_{"brennick-scheduled"};
};

TEST_F(ScheduledRunTest, TheRecordHoldsTheStatusAndTheSummaryLine) {
    const std::string file = Settings(dir_ / "no such source");
    ASSERT_EQ(Run(file).status, 1);
    EXPECT_FALSE(std::ifstream(RecordPath()).good()) << "a run by hand leaves no record";

    setenv("BRENNICK_SCHEDULED_RUN", "1", 1);
    const platform::ProgramResult r = Run(file);
    ASSERT_EQ(r.status, 1);
    ScheduledRunRecord record;
    ASSERT_TRUE(ReadScheduledRunRecord(RecordPath(), record));
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ("brennick: " + record.summary + "\n", r.out.substr(r.out.rfind("brennick: ")));

    // The file the schedule names has gone: that fails too.
    ASSERT_EQ(Run(dir_ / "gone.Brennick").status, 2);
    ASSERT_TRUE(ReadScheduledRunRecord(RecordPath(), record));
    EXPECT_EQ(record.status, 2);
    EXPECT_EQ(record.summary, "settings file not found: " + (dir_ / "gone.Brennick"));

    // A run that went well replaces it, and the window has nothing to say.
    ASSERT_TRUE(testsupport::WriteFile(dir_ / "src/a.txt", "a"));
    ASSERT_EQ(Run(Settings(dir_ / "src")).status, 0);
    ASSERT_TRUE(ReadScheduledRunRecord(RecordPath(), record));
    EXPECT_EQ(record.status, 0);
    EXPECT_EQ(TakeFailedScheduledRunNotice(RecordPath()), "");
}

}  // namespace
