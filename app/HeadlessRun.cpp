#include "app/HeadlessRun.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "run/RunRows.h"
#include "settings/CBrennickDoc.h"

namespace {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "brennick: %s (usage: brennick --run-all FILE | --run-checked FILE)\n",
                 message.c_str());
    return 2;
}

// Outlives every signal that may come.
std::atomic<int> g_stopRequested{0};

}  // namespace

bool IsHeadlessRunRequest(int argc, char** argv) {
    return argc >= 2 && std::strncmp(argv[1], "--run-", 6) == 0;
}

int RunHeadless(int argc, char** argv) {
    const std::string option = argv[1];
    const bool checkedOnly = option == "--run-checked";
    if (!checkedOnly && option != "--run-all") return UsageError("unknown option " + option);
    if (argc < 3 || argv[2][0] == '\0') return UsageError("missing settings file after " + option);
    if (argc > 3) return UsageError("unexpected argument " + std::string(argv[3]));
    const std::string file = argv[2];
    platform::Attributes attributes;
    if (!platform::GetAttributes(file, attributes) || attributes.isDirectory)
        return UsageError("settings file not found: " + file);

    // A headless run reads the settings and writes neither file.
    CBrennickDoc doc;
    doc.writeAppSettingsOnDestroy = false;
    doc.ReadAppSettings();
    doc.LoadSettingsFile(file);

    // The rows are the entries in the file's section order, ticked as stored;
    // the loader keys them without a gap.
    std::vector<Row> rows;
    int n = 1;
    while (n != -1)
        if (const BackupEntry* e = doc.NextEntry(n))
            rows.push_back(Row{e->Base_BkupFromDir, e->Base_BkupToDir, e->Checked == 1});
    if (rows.empty()) return UsageError("no backup entry in " + file);

    platform::StopOnSignals(&g_stopRequested);
    RowList list(std::move(rows));
    RunCallbacks callbacks;
    callbacks.status = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    // A scheduler's output then shows which entry has no record.
    callbacks.entryDone = [](const BackupJob& job, const JobReport& report) {
        if (!report.logHeld) return;
        std::fprintf(stderr, "brennick: the log %s is held by another run; %s ran without a log\n",
                     job.logPath.c_str(), job.sourceDir.c_str());
        std::fflush(stderr);
    };
    const RunTallies tallies =
        RunRows(doc, list, checkedOnly ? RunTake::Ticked : RunTake::All, g_stopRequested, callbacks);
    std::printf("brennick: %s\n", SummaryLine(tallies).c_str());
    std::fflush(stdout);
    return tallies.Failed() ? 1 : 0;
}
