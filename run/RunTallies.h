#pragma once
// The tallies of a run of several entries, and the line that sums them up.

#include <string>

#include "engine/JobTally.h"

struct RunTallies {
    int entriesRun = 0;  // jobs handed to the engine
    JobTally lines;      // their result lines by code, and the bytes copied
    double seconds = 0;  // from the start of the loop to its end
    bool stopped = false;

    // A code that means a failure was written, or the run was stopped.
    bool Failed() const { return stopped || lines.Failed() > 0; }
};

// "entries run N, files copied N, up to date N, excluded N, failed N,
// bytes copied N, time taken S s", and ", stopped" after a stop.
std::string SummaryLine(const RunTallies& tallies);
