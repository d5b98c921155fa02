#pragma once
// The program's own switches, read before any window system is touched:
//   brennick [FILE]                        the window, FILE opened in it
//   brennick --run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet]
//   brennick --version | -h | --help
// The framework's switches of the window (-Embedding, -Automation, -p, -pt,
// -dde, -Register, -Unregister and their kin, any letter case) are left for
// the window's own parser.

#include <string>

#include "app/HeadlessRun.h"

struct ProgramSwitches {
    enum class Mode { Window, Headless, Help, Version, UsageError };
    Mode mode = Mode::Window;
    std::string error;    // UsageError: what is wrong, in a few words
    HeadlessRequest run;  // Headless
};

ProgramSwitches ParseProgramSwitches(int argc, char** argv);

// The one-line usage ("usage: brennick ..."), and the help around it.
const char* UsageLine();
std::string HelpText();
std::string VersionLine();  // "Brennick 0.2.1.4"

// Carries out Help, Version and UsageError: prints to standard output (help,
// version) or standard error (the error and the usage line), and returns the
// exit status: 0, or 2 for a usage error, 1 when standard output fails.
int PrintSwitchesAnswer(const ProgramSwitches& switches);
