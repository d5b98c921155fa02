#pragma once
// Runs of the backup entries without a window, for cron and systemd timers:
//   brennick --run-all FILE
//   brennick --run-checked FILE

// True when the command line asks for a headless run (its first argument is
// one of the run options, or another option of that form).
bool IsHeadlessRunRequest(int argc, char** argv);

// Carries the run out. Exit status: 0 when every job succeeded, 1 when any job
// did not or the run was stopped by SIGINT/SIGTERM, 2 for a usage error.
int RunHeadless(int argc, char** argv);
