#pragma once
// Runs one command: walks the source tree, merges it with an existing archive for the update
// verb, codes the members on a pool of threads and writes the archive beside its final name.

#include <cstddef>

#include "archiver/Lh5Encoder.h"
#include "lha/CommandLine.h"
#include "lha/Report.h"
#include "lha/Update.h"

namespace unlha {

// What Unlha returns: lha::ResultCode, 0 only when the archive was written with every file.
using lha::ResultCode;

struct ArchiverOptions {
    int threads = 0;  // coding threads; 0: one per CPU this process may run on, at most kMaxThreads
    Lh5Params lh5;
    size_t readAhead = 4u << 20;  // file bytes read ahead of the writing
};

// Memory, whatever the files: each coding thread keeps at most about 4 MiB (a segment of
// at most 80 KiB at some 50 bytes a byte), and the segments in flight about twice the
// read-ahead (their history and coded bits), so 8 threads and 4 MiB come to some 45 MiB
// (8 MiB of read-ahead made it 55 MiB, and no faster on the system's headers).
constexpr int kMaxThreads = 8;

int RunCommand(const lha::Command& cmd, lha::Report& report, const ArchiverOptions& options = ArchiverOptions());

}  // namespace unlha
