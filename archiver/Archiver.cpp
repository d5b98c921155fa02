/*
 * Turns one command into a finished archive. The old archive is opened and a temporary file
 * created before the tree is walked and merged; the writer then sends the members through a
 * FileSink into that file, and a zero byte ends it. Only after the sink is flushed, an old
 * archive's mode carried over and the data synced does the file take the archive's name, so a
 * failure on the way returns its code without publishing.
 */
#include "archiver/Archiver.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "archiver/ArchiveWriter.h"
#include "archiver/TempArchive.h"
#include "lha/FileReading.h"
#include "lha/Update.h"

namespace unlha {

using lha::Command;
using lha::ErrnoText;
using lha::kCannotWrite;
using lha::kIncomplete;
using lha::kOldUnreadable;
using lha::kWritten;
using lha::Report;

namespace {

// The affinity mask counts the CPUs this process may run on: pinned to 2 of 16, it gets 2.
// hardware_concurrency() may return 0 when it cannot tell, which becomes 1.
int cpuCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}


}  // namespace

int RunCommand(const Command& cmd, Report& report, const ArchiverOptions& options) {
    const std::string archiveName = Report::Name(cmd.archive);
    lha::Update u(cmd, report);
    if (int rc = u.Open()) return rc;

    // Hidden files of an earlier update of this archive that was killed.
    TempArchive::RemoveStale(cmd.archive);
    TempArchive temp;
    if (!temp.create(cmd.archive))
        return u.Fail(kCannotWrite, "cannot create a file in " + Report::Name(u.destDir) + ": " + ErrnoText(errno));
    const int fd = temp.fd();
    struct stat st;
    // Recorded before WalkAndMerge(), so that the new file is known by device and inode by the
    // time the tree is walked.
    if (fstat(fd, &st) == 0) u.skip.push_back({st.st_dev, st.st_ino});
    if (int rc = u.WalkAndMerge()) return rc;

    FileSink sink(fd);
    WriterOptions wo;
    wo.threads = options.threads > 0 ? options.threads : std::min(cpuCount(), kMaxThreads);
    wo.lh5 = options.lh5;
    wo.readAhead = options.readAhead;
    ArchiveWriter writer(report, wo, sink, u.oldFd, u.rootFd);
    const bool written = writer.run(u.items, u.walker->entries, u.old.members);
    const uint8_t endMark = 0;
    if (!written || !sink.write(&endMark, 1) || !sink.flush()) {
        if (!writer.error.empty()) return u.Fail(kOldUnreadable, writer.error);
        return u.Fail(kCannotWrite, "cannot write archive " + archiveName + ": " + ErrnoText(sink.error()));
    }
    sink.finishWriteback();
    if (u.haveOld) fchmod(fd, u.oldMode);
    // The data must reach the disk before the name does, or a crash could leave the archive's name
    // on incomplete contents.
    if (fsync(fd) != 0) return u.Fail(kCannotWrite, "cannot write archive " + archiveName + ": " + ErrnoText(errno));
    if (!temp.publish()) return u.Fail(kCannotWrite, "cannot replace archive " + archiveName + ": " + ErrnoText(errno));
    const bool incomplete = u.walker->failed || writer.failed;
    report.Summary(std::to_string(writer.members) + " members written to " + archiveName +
                   (incomplete ? "; some files were left out" : ""));
    return incomplete ? kIncomplete : kWritten;
}

}  // namespace unlha
