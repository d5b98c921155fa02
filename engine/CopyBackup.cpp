#include "engine/CopyBackup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CopyPool.h"
#include "engine/CopyThreads.h"
#include "engine/FileExtension.h"
#include "engine/OrderedLog.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"

namespace {

const char* const kUnknown = "<UnKnown>";

// A batch is a few files of one directory: enough to keep a thread busy for a
// while, few enough that several threads share a directory of a few dozen.
const std::size_t kBatchFiles = 16;
const std::uint64_t kBatchBytes = 1 << 20;
// Lines waiting for their copies; bounds the memory a large tree takes.
const std::size_t kMaxBacklog = 4096;

// Whether the destination counts as at least as new as the source. Times are
// compared at the finest precision both carry: the copy keeps the source's
// time to the nanosecond, so an unchanged file compares equal, and a file
// rewritten within the second of its last copy is newer. Where the
// destination keeps coarser times (its file system's unit, or whole seconds
// when its time has no fraction), both are cut to that unit. Equal counts as
// newer: a second run over an unchanged tree copies nothing.
bool DestinationAsNew(const platform::FileStatus& dst, const platform::FileStatus& src,
                      std::int64_t unitNanos) {
    if (dst.lastWriteNanos == 0) unitNanos = std::max<std::int64_t>(unitNanos, 1000000000);
    // Units are either a fraction of a second or whole seconds.
    auto cut = [unitNanos](const platform::FileStatus& s) {
        std::int64_t sec = s.lastWriteTime, nanos = s.lastWriteNanos;
        if (unitNanos >= 1000000000) {
            const std::int64_t k = unitNanos / 1000000000;
            sec -= ((sec % k) + k) % k;
            nanos = 0;
        } else {
            nanos -= nanos % unitNanos;
        }
        return std::make_pair(sec, nanos);
    };
    return cut(dst) >= cut(src);
}

// One walk of a copy backup: the source and destination trees are walked
// together by directory handles, depth first in listing order, on this
// thread; the copies themselves may run on the pool.
class CopyWalk {
public:
    CopyWalk(const BackupJob& job, BackupLog& log) : job_(job), log_(log), dry_(job.dryRun == 1) {
        // A dry run copies nothing, so the walk decides every line itself.
        threads_ = dry_ ? 1 : CopyThreadCount();
        // With one thread every copy is made here, in order, so the lines are
        // written here too; otherwise one writer thread writes them while
        // this one goes on walking.
        lines_ = std::make_unique<OrderedLog>(job, log, threads_ > 1);
    }

    int Run() {
        Level(job_.sourceDir, job_.destDir, job_.subDirDepth, nullptr, false, std::string());
        Flush();
        if (pool_) {
            pool_->Finish();
            log_.CountBytes(pool_->BytesCopied());
        }
        lines_->Finish();
        return lines_->AllSucceeded() ? 1 : 0;
    }

private:
    using Dirs = CopyPool::Dirs;

    // The pool is started for the first file to copy, so a re-run that copies
    // nothing starts no copying threads. False: this thread copies.
    bool UsePool() {
        if (!poolTried_ && lines_->Threaded()) {
            poolTried_ = true;
            pool_ = std::make_unique<CopyPool>(threads_, *lines_);
            if (!pool_->Running()) pool_.reset();
        }
        return pool_ != nullptr;
    }

    void Flush() {
        if (batch_.files.empty()) return;
        pool_->Submit(std::move(batch_));
        batch_ = CopyPool::Batch();
    }

    // The walk's changes to the destination tree go through these two, where
    // a dry run asks whether they would succeed instead. parentMade: the
    // parent is a directory a dry run would have made, so it is not there.
    bool MakeDir(const std::string& dstPath, const Dirs* parent, bool parentMade, const std::string& name) {
        if (!parent) return static_cast<bool>(dry_ ? platform::CheckCreateDirectory(dstPath)
                                                   : platform::CreateDirectory(dstPath));
        if (dry_) return parentMade || static_cast<bool>(parent->dst.CheckMakeDirectory());
        return static_cast<bool>(parent->dst.MakeDirectory(name));
    }
    bool Copy(const Dirs& dirs, bool made, const std::string& name, const platform::FileStatus& status) {
        if (dry_) return static_cast<bool>(platform::CheckCopyAt(dirs.src, name, made ? nullptr : &dirs.dst, name, status));
        return static_cast<bool>(platform::CopyFileAt(dirs.src, name, dirs.dst, name, &status));
    }

    // Opens the two directories of a level. The roots are the user's own
    // paths (links there are followed); every level below is opened inside
    // its parent's handle without following a link. Returns false when the
    // level ends here, after its line.
    bool OpenLevel(const std::string& srcPath, const std::string& dstPath, const Dirs* parent,
                   bool parentMade, const std::string& name, Dirs& dirs, bool& fresh) {
        using Use = platform::DirHandle::Use;
        fresh = false;
        if (!parent) {
            if (job_.makeDestDir == 1 && !platform::PathExists(dstPath)) {
                if (!MakeDir(dstPath, nullptr, false, name)) {
                    lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                    return false;
                }
                fresh = true;
            }
            // A missing destination stays closed and every copy into it fails;
            // one a dry run would make is not there to open.
            if (!(dry_ && fresh)) dirs.dst.Open(dstPath, Use::Write);
            platform::FileStatus root;
            if (dirs.dst.Status(".", root)) {
                dstRoot_ = root;
                haveDstRoot_ = true;
            }
            if (!dirs.src.Open(srcPath, Use::Read)) {
                lines_->Add("002", srcPath, dstPath, logmsg::kListFailed);
                return false;
            }
            return true;
        }
        platform::FileStatus st;
        if (job_.makeDestDir == 1 && !parent->dst.Status(name, st)) {
            if (!MakeDir(dstPath, parent, parentMade, name)) {
                lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                return false;
            }
            fresh = true;
        }
        // A link where a directory is needed is never followed: the level
        // fails as one whose directory could not be made, and nothing it
        // points to is touched.
        platform::FsResult opened;
        if (!(dry_ && fresh)) opened = dirs.dst.OpenChild(parent->dst, name, Use::Write);
        if (!opened && opened.error == ELOOP) {
            lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
            return false;
        }
        if (!dirs.src.OpenChild(parent->src, name, Use::Read)) {
            lines_->Add("002", srcPath, dstPath, logmsg::kListFailed);
            return false;
        }
        return true;
    }

    // A destination inside its own source is the backup, not part of what it
    // backs up: walking into it would nest a new copy of it on every run.
    bool IsDestinationRoot(const Dirs& dirs, const std::string& name) const {
        platform::FileStatus st;
        return haveDstRoot_ && dirs.src.Status(name, st) && st.device == dstRoot_.device &&
               st.inode == dstRoot_.inode;
    }

    void Level(const std::string& srcPath, const std::string& dstPath, int depth,
               const Dirs* parent, bool parentMade, const std::string& name) {
        auto dirs = std::make_shared<Dirs>();
        bool fresh = false;
        if (!OpenLevel(srcPath, dstPath, parent, parentMade, name, *dirs, fresh)) return;
        // In a dry run a directory to be made is not there.
        const bool made = dry_ && fresh;

        platform::DirListing listing;
        if (!listing.Open(dirs->src)) {
            lines_->Add("002", srcPath, dstPath, logmsg::kListFailed);
            return;
        }
        std::vector<platform::DirEntry> entries;
        platform::DirEntry entry;
        platform::DirListing::Step step;
        while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry)
            entries.push_back(std::move(entry));
        listing.Close();

        // A directory this run has just made holds nothing: no status is read in it.
        const bool readDestination = job_.compareFileTime == 1 && !fresh;
        const std::int64_t unit = readDestination ? dirs->dst.TimeUnitNanos() : 1;
        // The last file taken, which a listing that breaks off names.
        const platform::DirEntry* lastFile = nullptr;
        for (const platform::DirEntry& e : entries) {
            if (e.isDirectory) {
                if (job_.backupSubDirs == 1 && depth != 0 && e.name != "." && e.name != ".." &&
                    !IsDestinationRoot(*dirs, e.name)) {
                    if (pool_) Flush();
                    // A negative depth sets no limit; the lowest one stays
                    // where it is rather than overflow.
                    Level(srcPath + "/" + e.name, dstPath + "/" + e.name,
                          depth == INT_MIN ? INT_MIN : depth - 1, dirs.get(), made, e.name);
                }
                continue;
            }
            if (lines_->Threaded() && lines_->Backlog() >= kMaxBacklog) {
                Flush();
                lines_->WaitBelow(kMaxBacklog / 2);
            }
            // Each line takes its paths: they are made once, never copied.
            std::string srcFile = srcPath + "/" + e.name;
            std::string dstFile = dstPath + "/" + e.name;
            lastFile = &e;

            const std::string ext = platform::AsciiLower(FileExtension(e.name));
            if (std::find(job_.excludedExts.begin(), job_.excludedExts.end(), ext) !=
                job_.excludedExts.end()) {
                lines_->Add("003", std::move(srcFile), std::move(dstFile), logmsg::kExcludedExt);
                continue;
            }

            platform::FileStatus srcStatus;
            if (!dirs->src.Status(e.name, srcStatus)) {
                lines_->Add("004", std::move(srcFile), std::move(dstFile), logmsg::kNoSourceStatus);
                continue;
            }

            if (readDestination) {
                platform::FileStatus dstStatus;
                if (dirs->dst.Status(e.name, dstStatus) &&
                    DestinationAsNew(dstStatus, srcStatus, unit)) {
                    lines_->Add("005", std::move(srcFile), std::move(dstFile), logmsg::kDestNewer);
                    continue;
                }
            }

            if (!UsePool()) {
                const bool ok = Copy(*dirs, made, e.name, srcStatus);
                if (ok) {
                    log_.CountBytes(srcStatus.size);
                    log_.Copied(srcStatus.size);
                }
                lines_->Add(ok ? "000" : "006", std::move(srcFile), std::move(dstFile),
                            ok ? logmsg::kSuccess : logmsg::kCopyFailed);
                continue;
            }
            if (batch_.dirs != dirs) {
                Flush();
                batch_.dirs = dirs;
            }
            batch_.files.push_back(
                CopyPool::File{e.name, srcStatus, lines_->AddPending(std::move(srcFile), std::move(dstFile))});
            batch_.bytes += srcStatus.size;
            if (batch_.files.size() >= kBatchFiles || batch_.bytes >= kBatchBytes) Flush();
        }

        if (step != platform::DirListing::Step::End)
            lines_->Add("007", lastFile ? srcPath + "/" + lastFile->name : kUnknown,
                        lastFile ? dstPath + "/" + lastFile->name : kUnknown, logmsg::kUnexpected);
    }

    const BackupJob& job_;
    BackupLog& log_;
    const bool dry_;
    std::unique_ptr<OrderedLog> lines_;
    std::unique_ptr<CopyPool> pool_;
    int threads_ = 1;
    bool poolTried_ = false;
    bool haveDstRoot_ = false;
    platform::FileStatus dstRoot_;
    CopyPool::Batch batch_;
};

}  // namespace

int CopyBackup(const BackupJob& job, BackupLog& log) {
    // Each level of a deep tree holds its two directories open.
    static const bool raised = (platform::AllowManyOpenFiles(), true);
    (void)raised;
    return CopyWalk(job, log).Run();
}
