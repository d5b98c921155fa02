/*
 * Walks the rows in order, looks up each one's entry, builds its job and runs it, adding up the
 * reports as it goes. For one row the calls come in a fixed order: status, starting, the job
 * itself, then entryDone. Everything happens on the calling thread, so a callback that blocks
 * holds up the run.
 */
#include "run/RunRows.h"

#include <chrono>
#include <cstdio>

#include "run/MakeJob.h"
#include "settings/AppSettings.h"
#include "settings/EntryRegistry.h"

std::string RunStatusText(int position, int count, const std::string& sourceDir) {
    char head[64];
    // Only the numbers go through the fixed buffer; the directory is appended as a string, so a
    // long path is not cut.
    std::snprintf(head, sizeof head, "ﾊﾞｯｸｱｯﾌﾟ中... (%d/%d) ", position, count);
    return head + sourceDir;
}

RunTallies RunRows(const EntryRegistry& entries, const AppSettings& settings, const std::vector<EntryRow>& rows,
                   RunTake take, const std::atomic<int>& stop, const RunCallbacks& callbacks,
                   platform::WindowHandle* stopDialogWindow) {
    const auto start = std::chrono::steady_clock::now();
    RunTallies tallies;
    const bool tickedOnly = take == RunTake::Ticked;
    const int n = static_cast<int>(rows.size());
    int total = n;
    if (tickedOnly) {
        // The ticks as the list shows them, not the entries' stored values.
        total = 0;
        for (const EntryRow& row : rows)
            if (row.ticked) ++total;
    }

    int done = 0;
    for (int i = 0; i < n; ++i) {
        // Only the value 1 ends the loop; any other value lets it go on.
        if (stop.load() == 1) break;
        const EntryRow& row = rows[static_cast<std::size_t>(i)];
        if (tickedOnly && !row.ticked) continue;
        ++done;  // a ticked row without an entry still takes its number
        const std::string& sourceDir = row.sourceDir;
        const std::string& destDir = row.destDir;
        // The entry is found by the text of the directory pair, not by the row's index.
        const BackupEntry* entry = entries.FindEntry(EntryPairText(sourceDir, destDir));
        if (!entry) continue;  // no entry, no trace

        const BackupJob job = MakeJob(settings, *entry, sourceDir, destDir, stopDialogWindow);
        // With rows A, B and C of which B and C are ticked, a Ticked run numbers B as 1 of 2,
        // while an All run numbers it 2 of 3.
        const int position = tickedOnly ? done : i + 1;
        if (callbacks.status) callbacks.status(RunStatusText(position, total, sourceDir));
        if (callbacks.starting) callbacks.starting(position, total, job);
        JobReport report;
        if (callbacks.runJob)
            callbacks.runJob(job, report);
        else
            RunBackupJob(job, report);
        // Counted whatever the job returned, as the return value is dropped here; failures reach
        // the tallies through the report.
        ++tallies.entriesRun;
        tallies.lines.Add(report.tally);
        if (callbacks.entryDone) callbacks.entryDone(job, report);
    }
    // A stop asked for during the last entry still counts: the caller asked.
    tallies.stopped = stop.load() == 1;
    tallies.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return tallies;
}
