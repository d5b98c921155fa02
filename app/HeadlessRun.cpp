#include "app/HeadlessRun.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#include "platform/FileSystem.h"
#include "settings/CBrennickDoc.h"

namespace {

volatile sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) { g_stopRequested = 1; }

// The first SIGINT or SIGTERM lets the entry in hand finish; the handler is
// then reset, so a second one ends the program at once (a copy in progress
// never replaces its destination half-written).
void InstallStopHandlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int UsageError(const char* message) {
    std::fprintf(stderr, "brennick: %s (usage: brennick --run-all FILE | --run-checked FILE)\n", message);
    return 2;
}

// The job as the run driver builds it from an entry and the log settings.
BackupJob MakeJob(const CBrennickDoc& doc, const BackupEntry& entry) {
    BackupJob job;
    job.sourceDir = entry.Base_BkupFromDir;
    job.destDir = entry.Base_BkupToDir;
    job.logEnabled = doc.LOG_Enabled;
    job.logPath = doc.LOG_Path;
    job.logMaxSize = doc.LOG_MaxSize;
    job.backupSubDirs = entry.Base_BkupSubDir;
    job.subDirDepth = entry.Base_SubDirDepth;
    job.makeDestDir = entry.Base_MkDir;
    job.compareFileTime = entry.Base_CmpFileTime;
    job.compress = entry.Press_PressBkup;
    job.archiveName = entry.Press_PressFileName;
    job.autoArchiveName = entry.Press_AutoFileName;
    job.stopDialogWindow = nullptr;
    job.excludedExts.insert(job.excludedExts.end(), entry.File_NoBkupExt.begin(),
                            entry.File_NoBkupExt.end());
    return job;
}

}  // namespace

bool IsHeadlessRunRequest(int argc, char** argv) {
    return argc >= 2 && std::strncmp(argv[1], "--run-", 6) == 0;
}

int RunHeadless(int argc, char** argv) {
    const std::string option = argv[1];
    const bool checkedOnly = option == "--run-checked";
    if (!checkedOnly && option != "--run-all")
        return UsageError(("unknown option " + option).c_str());
    if (argc < 3 || argv[2][0] == '\0') return UsageError(("missing settings file after " + option).c_str());
    if (argc > 3) return UsageError(("unexpected argument " + std::string(argv[3])).c_str());
    const std::string file = argv[2];
    platform::Attributes attributes;
    if (!platform::GetAttributes(file, attributes) || attributes.isDirectory)
        return UsageError(("settings file not found: " + file).c_str());

    // A headless run reads the settings and writes neither file.
    CBrennickDoc doc;
    doc.writeAppSettingsOnDestroy = false;
    doc.ReadAppSettings();
    doc.LoadSettingsFile(file);

    // The entries in the file's section order; the loader keys them without a gap.
    std::vector<const BackupEntry*> entries;
    int n = 1;
    while (n != -1)
        if (const BackupEntry* e = doc.NextEntry(n)) entries.push_back(e);
    if (entries.empty()) return UsageError(("no backup entry in " + file).c_str());

    int total = 0;
    for (const BackupEntry* e : entries)
        if (!checkedOnly || e->Checked == 1) ++total;

    InstallStopHandlers();
    int status = 0;
    int done = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (g_stopRequested) {
            status = 1;
            break;
        }
        const BackupEntry& entry = *entries[i];
        if (checkedOnly && entry.Checked != 1) continue;
        ++done;
        const int position = checkedOnly ? done : static_cast<int>(i) + 1;
        const int count = checkedOnly ? total : static_cast<int>(entries.size());
        std::printf("ﾊﾞｯｸｱｯﾌﾟ中... (%d/%d) %s\n", position, count, entry.Base_BkupFromDir.c_str());
        std::fflush(stdout);
        if (RunBackupJob(MakeJob(doc, entry)) != 1) status = 1;
    }
    if (g_stopRequested) status = 1;
    return status;
}
