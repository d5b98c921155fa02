#pragma once
// brennick --version and brennick --help: one line on standard output, exit
// status 0, no window (schedulers and packagers ask for them).

// True when the first argument is --version or --help.
bool IsInfoRequest(int argc, char** argv);

// Prints the line. Anything after the switch is a usage error (exit status 2).
int PrintInfo(int argc, char** argv);
