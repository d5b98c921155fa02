/*
 * Pins the values a default-built job starts with, and shows that copying a job duplicates its
 * strings and extension list, so edits to the copy leave the first job as it was.
 */
#include "engine/BackupJob.h"

#include <gtest/gtest.h>

TEST(BackupJob, DefaultsAndACopyThatSharesNothing) {
    const BackupJob fresh;
    EXPECT_EQ(fresh.sourceDir, "");
    EXPECT_EQ(fresh.destDir, "");
    EXPECT_EQ(fresh.logPath, "");
    EXPECT_EQ(fresh.archiveName, "");
    EXPECT_TRUE(fresh.excludedExts.empty());
    for (int flag : {fresh.logEnabled, fresh.backupSubDirs, fresh.subDirDepth, fresh.makeDestDir,
                     fresh.compareFileTime, fresh.compress, fresh.autoArchiveName})
        EXPECT_EQ(flag, 0);
    // The one number checked here whose default is not zero.
    EXPECT_EQ(fresh.logMaxSize, 1000);
    EXPECT_EQ(fresh.stopDialogWindow, nullptr);

    BackupJob job;
    job.sourceDir = "/src";
    job.excludedExts = {"tmp", "bak"};
    BackupJob copy = job;
    copy.excludedExts.push_back("log");
    copy.excludedExts[0] = "txt";
    copy.sourceDir += "/sub";
    EXPECT_EQ(job.excludedExts, (std::vector<std::string>{"tmp", "bak"}));
    EXPECT_EQ(job.sourceDir, "/src");
}
