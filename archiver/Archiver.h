#pragma once
// Runs one command: walks the source tree, merges it with an existing archive for the update
// verb, codes the members on a pool of threads and writes the archive beside its final name.

#include "archiver/CommandLine.h"
#include "archiver/Lh5Encoder.h"
#include "archiver/Report.h"

namespace unlha {

struct ArchiverOptions {
    int threads = 0;  // 0: one per CPU this process may run on
    Lh5Params lh5;
    size_t memoryBudget = 64u << 20;  // file bytes read ahead of the writer
};

// Returns 0 exactly when the archive was written with every file of the tree in it.
int RunCommand(const Command& cmd, Report& report, const ArchiverOptions& options = ArchiverOptions());

}  // namespace unlha
