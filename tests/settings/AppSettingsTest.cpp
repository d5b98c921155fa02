/*
 * Reads settings from an ini file into AppSettings and writes them back, checking both the values
 * and the bytes left on disk. An AppSettingsFile is bound to one path; Read fills the struct, the
 * test may change it, and Write stores it. Nothing reaches the disk without that Write, not even
 * when a store or a document is destroyed. The file is CP932 text with CRLF line ends, while the
 * struct holds UTF-8. Tests share no state, as each works in a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestDir.h"
#include "platform/TextCodec.h"
#include "settings/AppSettingsFile.h"
#include "settings/CBrennickDoc.h"

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

using AppSettingsTest = testutil::TempDirTest;

// Reading a file that does not exist gives the defaults and does not create it. Write then puts
// down every section and key, with empty and zero values too, so the comparison covers the whole
// file, its order and its line ends.
TEST_F(AppSettingsTest, FirstStartCreatesTheFileWithDefaults) {
    const std::string ini = Path("Brennick.ini");
    {
        const AppSettingsFile store(ini);
        AppSettings settings;
        store.Read(settings);
        EXPECT_EQ(settings.BASE_DefSetRead, 0);
        EXPECT_EQ(settings.LOG_Enabled, 0);
        EXPECT_EQ(settings.LOG_MaxSize, 1000);
        EXPECT_EQ(settings.LOG_Path, "");
        EXPECT_EQ(settings.TASK_StartTime, 0);
        EXPECT_FALSE(std::filesystem::exists(ini));  // only the end writes
        store.Write(settings);                       // as the window does when it closes
    }
    EXPECT_EQ(ReadFile(ini),
              "[BASE]\r\nDefSetRead=0\r\nDefSetFile=\r\nTaskTray=0\r\n"
              "[LOG]\r\nEnabled=0\r\nPath=\r\nMaxSize=1000\r\n"
              "[TASK]\r\nAutoStart=0\r\nSun=0\r\nMon=0\r\nTue=0\r\nWed=0\r\nThu=0\r\nFri=0\r\nSat=0\r\n"
              "OnlySelectedItemBackup=0\r\nStartTime=0\r\n");
}

TEST_F(AppSettingsTest, ADocumentThatGoesWritesNothingByItself) {
    // A headless run, a test or a benchmark makes documents too; only the window's
    // close writes the settings.
    const std::string ini = Path("Brennick.ini");
    {
        // The inner block ends before the check, so the document's destructor has run by then. The
        // changed log path gives it something that would be worth writing.
        CBrennickDoc doc(ini);
        doc.ReadAppSettings();
        doc.LOG_Path = "/x";
    }
    EXPECT_FALSE(std::filesystem::exists(ini));
}

// Texts that are no number, empty or negative end at 1000 like those that are too small; 5000
// stays as it is.
TEST_F(AppSettingsTest, MaxSizeIsAtLeastAThousand) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"500", 1000}, {"999", 1000}, {"1000", 1000}, {"5000", 5000}, {"lots", 1000},
                 {"", 1000},    {"-7", 1000}};
    const std::string ini = Path("Brennick.ini");
    for (const Case& c : cases) {
        WriteFile(ini, "[LOG]\r\nMaxSize=" + std::string(c.text) + "\r\n");
        {
            const AppSettingsFile store(ini);
            AppSettings settings;
            store.Read(settings);
            EXPECT_EQ(settings.LOG_MaxSize, c.value) << c.text;
            store.Write(settings);
        }
        // The corrected value goes back to the file: one that said MaxSize=500 says MaxSize=1000
        // after the Write.
        EXPECT_NE(ReadFile(ini).find("MaxSize=" + std::to_string(c.value) + "\r\n"), std::string::npos);
    }
}

// Section and key names match without regard to case, so [base] and defsetread are found. The
// comment line and the unknown key Own must come through the Write unharmed.
TEST_F(AppSettingsTest, ValuesComeBackAsTheyWereRead) {
    const std::string ini = Path("Brennick.ini");
    const std::string logPath = "/var/ログ/backup.log";
    const std::string file = "; kept by hand\r\n"
                             "[base]\r\ndefsetread=2\r\nDefSetFile=/home/me/a.Brennick\r\nTaskTray=1\r\nOwn=mine\r\n"
                             "[LOG]\r\nEnabled=01\r\nPath=" + logPath + "\r\nMaxSize=5000\r\n"
                             "[TASK]\r\nAutoStart=1\r\nSun=1\r\nMon=0\r\nTue=1\r\nWed=true\r\nThu=1\r\nFri=0\r\nSat=1\r\n"
                             "OnlySelectedItemBackup=1\r\nStartTime=45296\r\n";
    // The Japanese part of the log path makes the conversion count: the bytes on disk are CP932,
    // and the value read must equal the UTF-8 text again.
    WriteFile(ini, *platform::Utf8ToCp932(file));
    {
        const AppSettingsFile store(ini);
        AppSettings settings;
        store.Read(settings);
        EXPECT_EQ(settings.BASE_DefSetRead, 0);  // 2 is not 1
        EXPECT_EQ(settings.BASE_DefSetFile, "/home/me/a.Brennick");
        EXPECT_EQ(settings.BASE_TaskTray, 1);
        EXPECT_EQ(settings.LOG_Enabled, 1);
        EXPECT_EQ(settings.LOG_Path, logPath);
        EXPECT_EQ(settings.LOG_MaxSize, 5000);
        // A flag is on if its text reads as the number 1: "01" is on, while "2" and "true" are
        // off. Hence Wed=true appears as 0 in the list below, beside Mon and Fri.
        const int task[] = {settings.TASK_AutoStart, settings.TASK_Sun, settings.TASK_Mon,
                            settings.TASK_Tue,       settings.TASK_Wed, settings.TASK_Thu,
                            settings.TASK_Fri,       settings.TASK_Sat, settings.TASK_OnlySelectedItemBackup};
        EXPECT_EQ(std::vector<int>(std::begin(task), std::end(task)),
                  (std::vector<int>{1, 1, 0, 1, 0, 1, 0, 1, 1}));
        EXPECT_EQ(settings.TASK_StartTime, 45296);
        settings.LOG_Enabled = 0;  // as the options sheet would
        store.Write(settings);
    }
    // Only what changed differs; names keep their case, the hand-written lines stay.
    std::string expected = file;
    // Flags read as 0 from "2" and "true" are written as 0, and Enabled follows the change made
    // above. The lookup finds the first match, so each searched text must be in the file; a miss
    // would make replace throw.
    for (auto [from, to] : {std::pair<std::string, std::string>{"defsetread=2", "defsetread=0"},
                            {"Enabled=01", "Enabled=0"},
                            {"Wed=true", "Wed=0"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(ReadFile(ini), *platform::Utf8ToCp932(expected));
}

// Read falls back to the defaults when the path cannot be read as a file, and Write returns
// without an exception.
TEST_F(AppSettingsTest, UnwritableFileIsLeftAlone) {
    // A directory where the file should be: the changes are lost without harm.
    const std::string ini = Path("Brennick.ini");
    std::filesystem::create_directory(ini);
    {
        const AppSettingsFile store(ini);
        AppSettings settings;
        store.Read(settings);
        EXPECT_EQ(settings.LOG_MaxSize, 1000);
        settings.LOG_Path = "/x";
        store.Write(settings);
    }
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    // The one item is the directory made above, so the failed Write left no further file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// The starting file stands in while the user's own file is missing. Write goes to the user's path
// and makes the directories above it.
TEST_F(AppSettingsTest, AUsersFirstStartTakesTheStartingFileAndWritesItsOwn) {
    // The installed case: the user's file under a configuration directory not made yet,
    // the starting values beside the program.
    const std::string start = Path("Brennick.ini");
    const std::string own = Path("home/.config/Brennick/Brennick.ini");
    const std::string starting = "[LOG]\r\nEnabled=1\r\nPath=/var/log/b.log\r\nMaxSize=5000\r\n";
    WriteFile(start, starting);
    {
        AppSettingsFile store(own);
        // Has to be set before Read, which is where the starting values are taken.
        store.iniStartPath = start;
        AppSettings settings;
        store.Read(settings);
        EXPECT_EQ(settings.LOG_Enabled, 1);
        EXPECT_EQ(settings.LOG_Path, "/var/log/b.log");
        EXPECT_EQ(settings.LOG_MaxSize, 5000);
        settings.BASE_DefSetRead = 1;
        store.Write(settings);
    }
    EXPECT_EQ(ReadFile(start), starting) << "the starting file is never written";
    const std::string written = ReadFile(own);
    EXPECT_NE(written.find("DefSetRead=1\r\n"), std::string::npos);
    // A value taken from the starting file is written to the user's file although it was not
    // changed; otherwise it would be lost at the next start, when the starting file no longer
    // counts.
    EXPECT_NE(written.find("Path=/var/log/b.log\r\n"), std::string::npos);

    // From now on the user's own file holds, whatever the starting file says.
    WriteFile(start, "[LOG]\r\nEnabled=0\r\n");
    // The starting file now says Enabled=0, so a LOG_Enabled of 1 can come only from the user's
    // own file.
    AppSettingsFile again(own);
    again.iniStartPath = start;
    AppSettings back;
    again.Read(back);
    EXPECT_EQ(back.LOG_Enabled, 1);
    EXPECT_EQ(back.BASE_DefSetRead, 1);
}

}  // namespace
