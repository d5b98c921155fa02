#pragma once
// Runs another program by its argument vector, never through a shell, so that
// nothing in an argument (a path with blanks, quotes or ";") can change what runs.

#include <string>
#include <vector>

namespace platform {

struct ProgramResult {
    // The exit status; -1 when the program could not be started (not found, not
    // executable), -2 when it was ended by a signal or by the time limit.
    int status = -1;
    std::string out;  // what it wrote to standard output
    std::string err;  // and to standard error
    bool Ok() const { return status == 0; }
};

// argv[0] is looked up on PATH when it has no '/'. input is written to the
// program's standard input, which is then closed. A program still running after
// timeoutMs is killed.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = std::string(),
                         int timeoutMs = 30000);

}  // namespace platform
