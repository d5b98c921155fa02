#pragma once
// Runs of the backup entries without a window, for cron and systemd timers:
//   brennick --run-all FILE [--dry-run] [--verify] [--quiet]
//   brennick --run-checked FILE [--dry-run] [--verify] [--quiet]

// True when the command line asks for a headless run (its first argument is
// one of the run options or their switches, or another option of that form).
bool IsHeadlessRunRequest(int argc, char** argv);

// Carries the run out and prints its summary line. Exit status: 1 when a
// result line that means a failure was written, a copy read back unlike its
// source (--verify), or the run was stopped by
// SIGINT/SIGTERM, 0 otherwise (files left out by extension or as new as their
// backup are no failure), 2 for a usage error.
int RunHeadless(int argc, char** argv);
