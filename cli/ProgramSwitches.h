#pragma once
// The program's own switches, read before any window system is touched:
//   brennick [FILE]                        the window, FILE opened in it
//   brennick --run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet]
//   brennick --version | -h | --help
// The framework's switches of the window (-Embedding, -Automation, -p, -pt,
// -dde, -Register, -Unregister and their kin, any letter case) are left for
// the window's own parser.

#include <string>

#include "cli/HeadlessRun.h"

struct ProgramSwitches {
    enum class Mode { Window, Headless, Help, Version, UsageError };
    Mode mode = Mode::Window;
    std::string error;    // UsageError: what is wrong, in a few words
    HeadlessRequest run;  // Headless
};

ProgramSwitches ParseProgramSwitches(int argc, char** argv);

// Carries out Help, Version and UsageError: prints to standard output (the
// help with the one-line usage first, "Brennick 0.2.1.4") or standard error
// (what is wrong and the usage line, one line), and returns the
// exit status: 0, or 2 for a usage error, 1 when standard output fails.
int PrintSwitchesAnswer(const ProgramSwitches& switches);
