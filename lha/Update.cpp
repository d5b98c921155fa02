/*
 * Readies an archive update and can describe its outcome without writing it. Open checks the
 * source, destination and old archive and leaves descriptors, old members and the skip list in the
 * Update; WalkAndMerge needs these and turns them into items. PlanCommand runs both, then makes
 * each item a PlannedMember, testing on the way what writing would run into. Items refer to
 * walker->entries and old.members by index, so neither vector may be reordered or shortened after
 * the merge. WalkSource stands apart: it walks a source with no merge and no checks on the
 * destination.
 */
#include "lha/Update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <unordered_map>

#include "lha/ArchivePaths.h"
#include "lha/FileReading.h"

namespace lha {

// Both arguments are held by reference, so the command and the report must outlive this object.
Update::Update(const Command& command, Report& rep) : cmd(command), report(rep) {}

// Open may have returned at any of its checks; -1 marks a descriptor that was never opened.
Update::~Update() {
    walker.reset();
    if (oldFd >= 0) close(oldFd);
    if (rootFd >= 0) close(rootFd);
}

// Handing code back lets a failed check report and leave in a single return statement.
int Update::Fail(int code, const std::string& text) {
    report.Problem("Error: " + text);
    report.Summary("Archive not written: " + Report::Name(cmd.archive));
    return code;
}

// The first check that fails decides the code: source first, then destination, then archive.
// Descriptors opened before a failure stay with the object until its destructor. st is used again
// for each check and ends up holding the old archive's status.
int Update::Open() {
    const std::string archiveName = Report::Name(cmd.archive);
    struct stat st;
    // "/data/src//" becomes "/data/src", while "/" keeps its only slash.
    std::string source = cmd.source;
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (stat(source.c_str(), &st) != 0)
        return Fail(kSourceUnreadable,
                    "cannot open source directory " + Report::Name(cmd.source) + ": " + ErrnoText(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(kSourceUnreadable, "source is not a directory: " + Report::Name(cmd.source));
    rootFd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return Fail(kSourceUnreadable,
                    "cannot open source directory " + Report::Name(cmd.source) + ": " + ErrnoText(errno));

    destDir = ParentDir(cmd.archive);
    if (stat(destDir.c_str(), &st) != 0)
        return Fail(kCannotWrite, "destination directory " + Report::Name(destDir) + ": " + ErrnoText(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(kCannotWrite, "destination is not a directory: " + Report::Name(destDir));
    if (cmd.archive.back() == '/') return Fail(kBadCommand, "archive name is a directory: " + archiveName);

    // lstat looks at the name itself, so a link whose target is missing does not pass for a new
    // archive: the stat below fails on it and the command ends with kCannotWrite. For a new
    // archive haveOld stays false and skip gets nothing here.
    if (lstat(cmd.archive.c_str(), &st) != 0 && errno == ENOENT) return kWritten;  // a new archive
    if (stat(cmd.archive.c_str(), &st) != 0)
        return Fail(kCannotWrite, "cannot open archive " + archiveName + ": " + ErrnoText(errno));
    if (S_ISDIR(st.st_mode)) return Fail(kCannotWrite, "a directory has the archive's name: " + archiveName);
    if (!S_ISREG(st.st_mode)) return Fail(kCannotWrite, "archive is not a regular file: " + archiveName);
    oldFd = open(cmd.archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (oldFd < 0) return Fail(kCannotWrite, "cannot open archive " + archiveName + ": " + ErrnoText(errno));
    std::string why;
    if (!old.Read(oldFd, static_cast<uint64_t>(st.st_size), &why))
        return Fail(kOldUnreadable, "cannot read the archive " + archiveName + ": " + why + "; it is left as it was");
    // Members no reader can give back go; their files, where still in the tree, are stored anew.
    std::vector<OldMember> whole;
    whole.reserve(old.members.size());
    // Whole members are moved out and keep their order; for the others, broken holds the reason
    // that goes into the report.
    for (auto& m : old.members) {
        if (m.broken.empty()) {
            whole.push_back(std::move(m));
            continue;
        }
        // Only this copy for the report is changed. The cast matters where char is signed: the
        // byte 0xFF would read as -1 and never equal 0xFF.
        std::string name = m.h.path;
        for (auto& c : name)
            if (static_cast<uint8_t>(c) == 0xFF) c = '/';
        report.Problem("Dropped a damaged member of the archive, " + Report::Name(name) + ": " + m.broken);
    }
    old.members = std::move(whole);
    // Device and inode identify the archive whatever name the walk meets it under, a hard link
    // included. st comes from stat, so for a link this is the file it points to.
    skip.push_back({st.st_dev, st.st_ino});
    oldMode = st.st_mode & 07777;
    haveOld = true;
    // The update that wrote it began when its file was made (it is made before any file is
    // read); where that is not kept, its last write.
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH asks about oldFd itself. A file system without creation
    // times leaves STATX_BTIME out of stx_mask; if the whole call fails, the time from stat above
    // serves.
    if (statx(oldFd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx) == 0)
        doubtFrom = HeaderTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
    else
        doubtFrom = HeaderTime(st.st_mtime);
    return kWritten;
}

// Needs a successful Open. skip is handed over here, so a file the caller adds must be in it
// before this call.
int Update::WalkAndMerge() {
    walker = std::make_unique<TreeWalker>(cmd, report, skip);
    std::string why;
    if (!walker->Run(rootFd, &why))
        return Fail(kSourceUnreadable, "cannot read source directory " + Report::Name(cmd.source) + ": " + why);

    // Both lists are filled one for one, in the order of walker->entries and old.members, so that
    // a position in a list is also the position in its vector. PlanCommand relies on this when it
    // looks up an item's entry and old.
    std::vector<MergeInput> tree, oldList;
    tree.reserve(walker->entries.size());
    for (const auto& e : walker->entries) tree.push_back({e.path, e.isDir, HeaderTime(e.st.mtime), e.isLink});
    oldList.reserve(old.members.size());
    for (const auto& m : old.members) oldList.push_back({m.h.path, m.h.isDirectory, m.h.mtime, m.h.isLink});
    items = MergeMembers(tree, oldList, cmd.verb == Command::Freshen, doubtFrom);
    // An archive of no members is the end mark alone, which several readers take for no
    // archive at all: none is written, and the report says why.
    if (items.empty())
        return Fail(kNothingToStore, "nothing to store: " + Report::Name(cmd.source) +
                                         (walker->failed ? " holds nothing that could be read"
                                                         : " holds no file or directory that is not left out") +
                                         (haveOld ? "; the archive is left as it was" : ""));
    return kWritten;
}

// kWritten is 0, so each "if (int rc = ...)" returns on failure codes only. plan is emptied first,
// and a command that fails early leaves it empty.
int PlanCommand(const Command& cmd, Report& report, Plan& plan) {
    plan = Plan();
    Update u(cmd, report);
    if (int rc = u.Open()) return rc;
    // Where the archiver makes its temporary file; access() answers as the kernel would for
    // this user, root and a read-only file system included.
    if (faccessat(AT_FDCWD, u.destDir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return u.Fail(kCannotWrite, "cannot create a file in " + Report::Name(u.destDir) + ": " + ErrnoText(errno));
    if (int rc = u.WalkAndMerge()) return rc;

    const std::vector<TreeEntry>& entries = u.walker->entries;
    const std::vector<OldMember>& old = u.old.members;
    // Marks the old members that an item keeps or replaces; those still unmarked at the end become
    // plan.removed.
    std::vector<bool> oldTaken(old.size(), false);
    std::unordered_map<std::string_view, size_t> oldByPath;  // the first of duplicates, as the merge
    // The keys are views of the paths inside u.old.members, which must stay unchanged while the
    // map is in use. emplace leaves a key that is already there alone.
    for (size_t i = 0; i < old.size(); ++i) oldByPath.emplace(old[i].h.path, i);
    bool leftOut = u.walker->failed;
    SourceDirs dirs(u.rootFd);
    for (const ArchiveItem& it : u.items) {
        PlannedMember m;
        if (it.kind == ArchiveItem::Old) {
            const OldMember& o = old[static_cast<size_t>(it.old)];
            oldTaken[static_cast<size_t>(it.old)] = true;
            plan.members.push_back({PlannedMember::Keep, o.h.path, o.h.isDirectory, o.h.mtime, o.h.isLink});
            continue;
        }
        const TreeEntry& e = entries[static_cast<size_t>(it.entry)];
        m.path = e.path;
        m.isDir = e.isDir;
        m.mtime = HeaderTime(e.st.mtime);
        m.isLink = e.isLink;
        if (it.kind == ArchiveItem::Dir) {
            // A directory is written again from the tree; where its header comes out as it
            // was, nothing changes.
            const std::vector<uint8_t> header = BuildHeader(EntryHeader(e, e.st, &report));
            if (header.empty()) {
                report.Problem(HeaderTooLong(e));
                leftOut = true;
                continue;
            }
            // Only an old directory counts as the one being replaced. If "a" was a file and is now
            // a directory, the action stays Add and the old "a" is not marked here. The old header
            // is built anew for the comparison, so both sides come from BuildHeader.
            auto f = oldByPath.find(e.path);
            if (f != oldByPath.end() && old[f->second].h.isDirectory) {
                oldTaken[f->second] = true;
                m.action = BuildHeader(old[f->second].h) == header ? PlannedMember::Same : PlannedMember::Replace;
            }
            plan.members.push_back(m);
            continue;
        }
        // A negative index means that the item has no old member.
        const OldMember* replaced = it.old >= 0 ? &old[static_cast<size_t>(it.old)] : nullptr;
        if (replaced) oldTaken[static_cast<size_t>(it.old)] = true;
        m.action = replaced ? PlannedMember::Replace : PlannedMember::Add;
        // A file that cannot be opened is left out when it is written, its old member kept.
        if (!e.isLink) {
            // "a/b/c.txt" is checked as "c.txt" in the directory "a/b"; for "c.txt" alone the
            // directory is the empty string. Links skip this, as the entry already carries their
            // target.
            const size_t slash = e.path.rfind('/');
            const int dirFd = dirs.Open(slash == std::string::npos ? std::string() : e.path.substr(0, slash));
            const int err = dirFd < 0                                                           ? errno
                            : faccessat(dirFd, BaseName(e.path).c_str(), R_OK, AT_EACCESS) != 0 ? errno
                                                                                                : 0;
            // ENOENT means the file has gone since the walk; it is not reported here and stays in
            // the plan with the status the walk took.
            if (err != 0 && err != ENOENT) {
                report.Problem("Cannot read " + Report::Name(e.path) + ": " + ErrnoText(err));
                leftOut = true;
                // The old member was marked as taken above, so it appears once, as Keep, and not
                // among the removed as well. A file without one is simply absent from the plan.
                if (replaced)
                    plan.members.push_back(
                        {PlannedMember::Keep, replaced->h.path, false, replaced->h.mtime, replaced->h.isLink});
                continue;
            }
        }
        // Writing names a time the header cannot hold, and leaves out a member whose header
        // would be too long, its old member kept.
        MemberHeader h = EntryHeader(e, e.st, &report);
        // EntryHeader leaves sizes out, so the size is set before the header is built to test its
        // length.
        h.originalSize = static_cast<uint64_t>(e.st.size);
        if (BuildHeader(h).empty()) {
            report.Problem(HeaderTooLong(e));
            leftOut = true;
            if (replaced)
                plan.members.push_back(
                    {PlannedMember::Keep, replaced->h.path, false, replaced->h.mtime, replaced->h.isLink});
            continue;
        }
        plan.members.push_back(m);
    }
    // No item took these members, so the new archive would not hold them.
    for (size_t i = 0; i < old.size(); ++i)
        if (!oldTaken[i])
            plan.removed.push_back(
                {PlannedMember::Keep, old[i].h.path, old[i].h.isDirectory, old[i].h.mtime, old[i].h.isLink});
    // The plan is complete in both cases; kIncomplete tells that the walk or the checks above left
    // something out.
    return leftOut ? kIncomplete : kWritten;
}

// The report is local, so problems met on the way are dropped with it.
bool WalkSource(const std::string& source, const std::string& archivePath,
                const std::function<void(const TreeEntry&)>& onEntry, bool withStatus, const std::atomic<bool>* stop) {
    Command cmd;
    cmd.source = source;
    cmd.archive = archivePath;
    Report report;
    std::vector<FileId> skip;
    struct stat st;
    // If stat fails, as it does for an archive not made yet, there is nothing to skip.
    if (stat(archivePath.c_str(), &st) == 0) skip.push_back({st.st_dev, st.st_ino});
    const int rootFd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return false;
    TreeWalker walker(cmd, report, skip);
    walker.kindsOnly = !withStatus;
    walker.onEntry = onEntry;
    walker.stop = stop;
    std::string why;
    // True even when something below the root could not be read, since walker.failed is not
    // consulted.
    const bool listed = walker.Run(rootFd, &why);
    close(rootFd);
    return listed;
}

}  // namespace lha
