#pragma once
// Runs of the backup entries without a window, for cron and systemd timers:
//   brennick --run-all FILE [--dry-run] [--verify] [--quiet]
//   brennick --run-checked FILE [--dry-run] [--verify] [--quiet]
// (cli/ProgramSwitches reads the switches).

#include <string>

struct HeadlessRequest {
    bool checkedOnly = false;  // --run-checked
    std::string file;
    bool dryRun = false;
    bool quiet = false;
    bool verify = false;
};

// Carries the run out and prints its summary line. Exit status: 1 when a
// result line that means a failure was written, a copy read back unlike its
// source (--verify), or the run was stopped by
// SIGINT/SIGTERM, 0 otherwise (files left out by extension or as new as their
// backup are no failure), 2 when there is nothing to run (a settings file
// that does not exist, cannot be read, holds no entry, or none that is
// ticked for --run-checked).
int RunHeadless(const HeadlessRequest& request);
