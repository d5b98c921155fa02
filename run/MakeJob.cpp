/*
 * Flattens the settings, one entry and a row's directories into a BackupJob by plain assignment,
 * checking nothing on the way. Fields not set here, such as dryRun, keep what a new BackupJob
 * holds.
 */
#include "run/MakeJob.h"

#include "settings/AppSettings.h"
#include "settings/BackupEntry.h"

BackupJob MakeJob(const AppSettings& settings, const BackupEntry& entry, const std::string& sourceDir,
                  const std::string& destDir, platform::WindowHandle* stopDialogWindow) {
    BackupJob job;
    job.sourceDir = sourceDir;
    job.destDir = destDir;
    job.logEnabled = settings.LOG_Enabled;
    job.logPath = settings.LOG_Path;
    job.logMaxSize = settings.LOG_MaxSize;
    job.backupSubDirs = entry.Base_BkupSubDir;
    job.subDirDepth = entry.Base_SubDirDepth;
    job.makeDestDir = entry.Base_MkDir;
    job.compareFileTime = entry.Base_CmpFileTime;
    job.compress = entry.Press_PressBkup;
    job.archiveName = entry.Press_PressFileName;
    job.autoArchiveName = entry.Press_AutoFileName;
    job.stopDialogWindow = stopDialogWindow;
    // Appended rather than assigned, so whatever a new BackupJob already lists would stay in
    // front.
    job.excludedExts.insert(job.excludedExts.end(), entry.File_NoBkupExt.begin(),
                            entry.File_NoBkupExt.end());
    return job;
}
