#pragma once
// A run of the entries from a terminal, cron or a systemd timer: the loop of
// RunRows with the headless run's switches. A dry run prints each job's block
// and changes nothing; the progress line shows each entry's files and bytes;
// a verify pass reads back what each job wrote; a real run writes each
// failing result line on standard error as well.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "run/RunRows.h"

struct TerminalRunOptions {
    bool dryRun = false;
    bool quiet = false;     // no entry lines, no progress; a dry run prints only failing lines
    bool verify = false;
    bool progress = false;  // standard error is a terminal
    // Between each job and its verify pass, when set (a test changes a copy there).
    std::function<void()> beforeVerify;
};

struct TerminalOutput {
    std::function<void(const std::string& line)> out;       // a line of standard output
    std::function<void(const std::string& line)> err;       // a line of standard error
    std::function<void(const std::string& text)> progress;  // the progress line; "" clears it
    // Pushes out what out holds back: after each entry's line and each job.
    std::function<void()> flush;
};

RunTallies RunFromTerminal(const EntryRegistry& entries, const AppSettings& settings, const std::vector<EntryRow>& rows,
                           RunTake take, const std::atomic<int>& stop, const TerminalRunOptions& options,
                           const TerminalOutput& output);
