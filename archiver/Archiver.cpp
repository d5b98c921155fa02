#include "archiver/Archiver.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "lha/ArchivePaths.h"
#include "archiver/ArchiveWriter.h"
#include "lha/FileReading.h"
#include "lha/MemberMerge.h"
#include "lha/OldArchive.h"
#include "archiver/TempArchive.h"
#include "lha/TreeWalker.h"

namespace unlha {

using lha::ArchiveItem;
using lha::Command;
using lha::ErrnoText;
using lha::FileId;
using lha::HeaderTime;
using lha::MergeInput;
using lha::MergeMembers;
using lha::OldArchive;
using lha::OldMember;
using lha::ParentDir;
using lha::Report;
using lha::TreeWalker;

namespace {

int cpuCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}


}  // namespace

int RunCommand(const Command& cmd, Report& report, const ArchiverOptions& options) {
    auto fail = [&](int code, const std::string& text) {
        report.Problem("Error: " + text);
        report.Summary("Archive not written: " + Report::Name(cmd.archive));
        return code;
    };
    const std::string archiveName = Report::Name(cmd.archive);

    struct stat st;
    std::string source = cmd.source;
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (stat(source.c_str(), &st) != 0)
        return fail(kSourceUnreadable,
                    "cannot open source directory " + Report::Name(cmd.source) + ": " + ErrnoText(errno));
    if (!S_ISDIR(st.st_mode)) return fail(kSourceUnreadable, "source is not a directory: " + Report::Name(cmd.source));
    const int rootFd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return fail(kSourceUnreadable,
                    "cannot open source directory " + Report::Name(cmd.source) + ": " + ErrnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } rootCloser{rootFd};

    const std::string destDir = ParentDir(cmd.archive);
    if (stat(destDir.c_str(), &st) != 0)
        return fail(kCannotWrite, "destination directory " + Report::Name(destDir) + ": " + ErrnoText(errno));
    if (!S_ISDIR(st.st_mode)) return fail(kCannotWrite, "destination is not a directory: " + Report::Name(destDir));
    if (cmd.archive.back() == '/') return fail(kBadCommand, "archive name is a directory: " + archiveName);

    std::vector<FileId> skip;
    OldArchive old;
    int oldFd = -1;
    struct OldCloser {
        int& fd;
        ~OldCloser() {
            if (fd >= 0) close(fd);
        }
    } oldCloser{oldFd};
    mode_t oldMode = 0;
    bool haveOld = false;
    uint32_t doubtFrom = UINT32_MAX;  // a member's equal time from this second on is doubtful
    if (lstat(cmd.archive.c_str(), &st) == 0 || errno != ENOENT) {
        if (stat(cmd.archive.c_str(), &st) != 0)
            return fail(kCannotWrite, "cannot open archive " + archiveName + ": " + ErrnoText(errno));
        if (S_ISDIR(st.st_mode)) return fail(kCannotWrite, "a directory has the archive's name: " + archiveName);
        if (!S_ISREG(st.st_mode)) return fail(kCannotWrite, "archive is not a regular file: " + archiveName);
        oldFd = open(cmd.archive.c_str(), O_RDONLY | O_CLOEXEC);
        if (oldFd < 0) return fail(kCannotWrite, "cannot open archive " + archiveName + ": " + ErrnoText(errno));
        std::string why;
        if (!old.Read(oldFd, static_cast<uint64_t>(st.st_size), &why))
            return fail(kOldUnreadable, "cannot read archive " + archiveName + ": " + why + "; it is left as it was");
        // Members no reader can give back go; their files, where still in the tree, are
        // stored anew.
        std::vector<OldMember> whole;
        whole.reserve(old.members.size());
        for (auto& m : old.members) {
            if (m.broken.empty()) {
                whole.push_back(std::move(m));
                continue;
            }
            std::string name = m.h.path;
            for (auto& c : name)
                if (static_cast<uint8_t>(c) == 0xFF) c = '/';
            report.Problem("Dropped a damaged member of the archive, " + Report::Name(name) + ": " + m.broken);
        }
        old.members = std::move(whole);
        skip.push_back({st.st_dev, st.st_ino});
        oldMode = st.st_mode & 07777;
        haveOld = true;
        // The update that wrote it began when its file was made (it is made
        // before any file is read); where that is not kept, its last write.
        struct statx sx {};
        if (statx(oldFd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx) == 0)
            doubtFrom = HeaderTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
        else
            doubtFrom = HeaderTime(st.st_mtime);
    }

    // Hidden files of an earlier update of this archive that was killed.
    TempArchive::RemoveStale(cmd.archive);
    TempArchive temp;
    if (!temp.create(cmd.archive))
        return fail(kCannotWrite, "cannot create a file in " + Report::Name(destDir) + ": " + ErrnoText(errno));
    const int fd = temp.fd();
    if (fstat(fd, &st) == 0) skip.push_back({st.st_dev, st.st_ino});

    TreeWalker walker(cmd, report, skip);
    std::string why;
    if (!walker.Run(rootFd, &why))
        return fail(kSourceUnreadable, "cannot read source directory " + Report::Name(cmd.source) + ": " + why);

    std::vector<MergeInput> tree, oldList;
    tree.reserve(walker.entries.size());
    for (const auto& e : walker.entries) tree.push_back({e.path, e.isDir, HeaderTime(e.st.mtime), e.isLink});
    oldList.reserve(old.members.size());
    for (const auto& m : old.members) oldList.push_back({m.h.path, m.h.isDirectory, m.h.mtime, m.h.isLink});
    const std::vector<ArchiveItem> items = MergeMembers(tree, oldList, cmd.verb == Command::Freshen, doubtFrom);
    // Their paths are copies: given back before the coders and the read-ahead take theirs.
    std::vector<MergeInput>().swap(tree);
    std::vector<MergeInput>().swap(oldList);
    // An archive of no members is the end mark alone, which several readers take for no
    // archive at all: none is written, and the report says why.
    if (items.empty())
        return fail(kNothingToStore, "nothing to store: " + Report::Name(cmd.source) +
                                         (walker.failed ? " holds nothing that could be read"
                                                        : " holds no file or directory that is not left out") +
                                         (haveOld ? "; the archive is left as it was" : ""));

    FileSink sink(fd);
    WriterOptions wo;
    wo.threads = options.threads > 0 ? options.threads : std::min(cpuCount(), kMaxThreads);
    wo.lh5 = options.lh5;
    wo.readAhead = options.readAhead;
    ArchiveWriter writer(report, wo, sink, oldFd, rootFd);
    const bool written = writer.run(items, walker.entries, old.members);
    const uint8_t endMark = 0;
    if (!written || !sink.write(&endMark, 1) || !sink.flush()) {
        if (!writer.error.empty()) return fail(kOldUnreadable, writer.error);
        return fail(kCannotWrite, "cannot write archive " + archiveName + ": " + ErrnoText(sink.error()));
    }
    sink.finishWriteback();
    if (haveOld) fchmod(fd, oldMode);
    if (fsync(fd) != 0) return fail(kCannotWrite, "cannot write archive " + archiveName + ": " + ErrnoText(errno));
    if (!temp.publish()) return fail(kCannotWrite, "cannot replace archive " + archiveName + ": " + ErrnoText(errno));
    const bool incomplete = walker.failed || writer.failed;
    report.Summary(std::to_string(writer.members) + " members written to " + archiveName +
                   (incomplete ? "; some files were left out" : ""));
    return incomplete ? kIncomplete : kWritten;
}

}  // namespace unlha
