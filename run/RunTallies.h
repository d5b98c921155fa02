#pragma once
// The tallies of a run of several entries, and the line that sums them up.

#include <string>

#include "engine/JobTally.h"

struct RunTallies {
    int entriesRun = 0;  // jobs handed to the engine
    JobTally lines;      // their result lines by code, and the bytes copied
    double seconds = 0;  // from the start of the loop to its end
    bool stopped = false;
    bool dryRun = false;        // nothing was written: the counts are what a run would do
    bool verify = false;          // the copies were read back
    std::uint64_t readBack = 0;   // files and archive members read back
    std::uint64_t differing = 0;  // of them, those unlike their source or their CRC

    // A code that means a failure was written, a copy read back wrong, or the
    // run was stopped.
    bool Failed() const { return stopped || lines.Failed() + differing > 0; }
};

// "entries run N, files copied N, up to date N, excluded N, failed N,
// bytes copied N, time taken S s", then ", verified N, differing N" (files read back),
// ", stopped" after a stop and ", dry run". Failed counts the copies that read
// back wrong too.
std::string SummaryLine(const RunTallies& tallies);
