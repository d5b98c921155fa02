/*
 * Turns the switches of a terminal run into callbacks for RunRows and lets that loop drive them.
 * For each job, runJob puts together the watchers the switches ask for, runs the engine with them,
 * closes the progress line and then verifies if asked. The watchers, the verifier and the verify
 * counts live outside the callbacks and serve all the jobs of the run. The callbacks hold
 * references to these locals, so they must not outlive this function.
 */
#include "run/TerminalRun.h"

#include "engine/BackupJob.h"
#include "run/CopyVerifier.h"
#include "run/EntryProgress.h"
#include "run/JobWatchers.h"

RunTallies RunFromTerminal(const EntryRegistry& entries, const AppSettings& settings, const std::vector<EntryRow>& rows,
                           RunTake take, const std::atomic<int>& stop, const TerminalRunOptions& options,
                           const TerminalOutput& output) {
    RunCallbacks callbacks;
    auto flush = [&] {
        if (output.flush) output.flush();
    };
    if (!options.quiet)
        callbacks.status = [&](const std::string& text) {
            output.out(text);
            flush();
        };
    // A scheduler's output then shows which entry has no record.
    callbacks.entryDone = [&](const BackupJob& job, const JobReport& report) {
        if (report.logHeld)
            output.err("brennick: the log " + job.logPath + " is held by another run; " + job.sourceDir +
                       " ran without a log");
    };
    // A dry run's own lines are its progress.
    const bool showProgress = options.progress && !options.quiet && !options.dryRun;
    EntryProgress progress(output.progress);
    if (showProgress)
        callbacks.starting = [&](int position, int count, const BackupJob& job) {
            // RunRows calls this just before runJob, so each Start is matched by the Finish there.
            progress.Start(job, position, count);
        };
    // With --quiet a dry run still names what would fail.
    DryRunLines dryLines(output.out, options.quiet);
    // A real run names each failing file on standard error, so that a scheduler's
    // mail says why even with logging off.
    DryRunLines failingLines(output.err, true);
    CopyVerifier verifier;
    VerifyCounts verified;
    callbacks.runJob = [&](const BackupJob& entryJob, JobReport& report) {
        // A copy, because the job arrives const and a dry run has to set its flag.
        BackupJob job = entryJob;
        WatcherFanOut watchers;
        if (options.dryRun) {
            job.dryRun = 1;
            watchers.Add(&dryLines);
        } else {
            watchers.Add(&failingLines);
        }
        if (showProgress) watchers.Add(&progress);
        if (options.verify) watchers.Add(&verifier);
        const int result = RunBackupJob(job, report, &watchers);
        flush();
        if (showProgress) {
            // Finish draws the line one last time, so clearing it must come after; the other way
            // round the finished entry's line would stay on the terminal.
            progress.Finish();
            output.progress("");
        }
        if (options.verify) {
            if (options.beforeVerify) options.beforeVerify();
            // Runs after the progress line is cleared, so its messages on standard error do not
            // land in the middle of that line.
            const VerifyCounts c = verifier.Verify([&](const std::string& line) { output.err("brennick: " + line); });
            verified.readBack += c.readBack;
            verified.differing += c.differing;
        }
        return result;
    };
    // RunRows fills in the line tallies, the time and the stop; it knows nothing of dry runs or
    // verifying, so those four fields are set afterwards. Without them SummaryLine would leave out
    // both parts, and Failed() would miss copies that differ.
    RunTallies tallies = RunRows(entries, settings, rows, take, stop, callbacks);
    tallies.dryRun = options.dryRun;
    tallies.verify = options.verify;
    tallies.readBack = verified.readBack;
    tallies.differing = verified.differing;
    return tallies;
}
