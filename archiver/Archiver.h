#pragma once
// Runs one command: walks the source tree, merges it with an existing archive for the update
// verb, codes the members on a pool of threads and writes the archive beside its final name.

#include <cstddef>

#include "lha/CommandLine.h"
#include "archiver/Lh5Encoder.h"
#include "lha/Report.h"

namespace unlha {

// What Unlha returns. Only 0 means the archive was written with every file in it.
enum ResultCode : int {
    kWritten = 0,
    kBadCommand = 1,         // the command line, or an archive name that names a directory
    kSourceUnreadable = 2,   // the source directory is missing or cannot be listed
    kCannotWrite = 3,        // the destination, the temporary file, or writing it
    kOldUnreadable = 4,      // the archive to update cannot be read; it is left as it was
    kIncomplete = 5,         // written, but some files were left out (the report names them)
    kInternalError = 6,      // out of memory or another unexpected failure
    kNothingToStore = 7,     // the source holds nothing to store: no archive is written
};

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
