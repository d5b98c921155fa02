#include "cli/HeadlessRun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "run/ScheduledRunRecord.h"
#include "run/TerminalRun.h"
#include "settings/AppSettingsFile.h"
#include "settings/EntryRegistry.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"

namespace {

int NothingToRun(const std::string& why) {
    std::fprintf(stderr, "brennick: %s\n", why.c_str());
    RecordScheduledRun(2, why);  // a schedule whose file has gone fails too
    return 2;
}

// Outlives every signal that may come.
std::atomic<int> g_stopRequested{0};

// The sections the loader did not reach because the list is full: numbered on
// from the limit, up to the first that holds no source.
int SectionsBeyondTheLimit(const platform::IniFile& ini) {
    if (ini.GetString(EntryRegistry::EntryKey(EntryRegistry::kMaxEntries), "Base_BkupFromDir", "").empty()) return 0;
    int beyond = 0;
    for (int n = EntryRegistry::kMaxEntries + 1;; ++n, ++beyond)
        if (ini.GetString(EntryRegistry::EntryKey(n), "Base_BkupFromDir", "").empty()) return beyond;
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int RunHeadless(const HeadlessRequest& request) {
    RecordScheduledRunStart();  // a run that dies leaves this, and the window tells it
    const std::string& file = request.file;
    platform::Attributes attributes;
    if (!platform::GetAttributes(file, attributes) || attributes.isDirectory)
        return NothingToRun("settings file not found: " + file);
    const platform::IniFile ini(file);
    if (ini.state() == platform::IniFile::State::Unreadable) return NothingToRun("cannot read settings file " + file);

    // A headless run reads the settings and writes neither file. Relative
    // entry directories and a relative log path are the file's folder's, as
    // in the window.
    AppSettings appSettings;
    AppSettingsFile().Read(appSettings);
    EntryRegistry entries;
    settings::ReadEntries(ini, entries);
    settings::FollowSettingsFile(file);
    if (const int beyond = SectionsBeyondTheLimit(ini))
        std::fprintf(stderr, "brennick: %s holds %d entries beyond the limit of %d; they are left out\n",
                     file.c_str(), beyond, EntryRegistry::kMaxEntries);

    // The rows are the entries in the file's section order, ticked as stored;
    // the loader keys them without a gap.
    std::vector<EntryRow> rows;
    int n = 1;
    while (n != -1)
        if (const BackupEntry* e = entries.NextEntry(n))
            rows.push_back(EntryRow{e->Base_BkupFromDir, e->Base_BkupToDir, e->Checked == 1});
    if (rows.empty()) return NothingToRun("no backup entry in " + file);
    // A scheduled run that would back up nothing says so instead of passing as done.
    if (request.checkedOnly && std::none_of(rows.begin(), rows.end(), [](const EntryRow& row) { return row.ticked; }))
        return NothingToRun("no entry of " + file + " is ticked (" + std::to_string(rows.size()) +
                            (rows.size() == 1 ? " entry" : " entries") + "; --run-all runs every one)");

    platform::StopOnSignals(&g_stopRequested);
    TerminalRunOptions options;
    options.dryRun = request.dryRun;
    options.quiet = request.quiet;
    options.verify = request.verify;
    // A line that rewrites itself on a terminal; cron and systemd get none.
    options.progress = platform::StderrIsTerminal();
    TerminalOutput output;
    output.out = PrintLine;
    output.err = [](const std::string& line) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    output.flush = [] { std::fflush(stdout); };
    output.progress = [](const std::string& text) { platform::RedrawStderrLine(text.c_str()); };
    const RunTallies tallies = RunFromTerminal(entries, appSettings, rows,
                                               request.checkedOnly ? RunTake::Ticked : RunTake::All, g_stopRequested,
                                               options, output);
    PrintLine("brennick: " + SummaryLine(tallies));
    std::fflush(stdout);
    RecordScheduledRun(tallies.Failed() ? 1 : 0, SummaryLine(tallies));
    return tallies.Failed() ? 1 : 0;
}
