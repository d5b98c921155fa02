#include "engine/CopyBackup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CopyPool.h"
#include "engine/CopyThreads.h"
#include "engine/OrderedLog.h"
#include "engine/WalkRules.h"
#include "platform/FileSystem.h"
#include "platform/WriteBeside.h"

namespace {

const char* const kUnknown = "<UnKnown>";

// A batch is the files of one directory, so that one thread makes them all
// and no two wait on that directory's lock; a large directory, or large
// files, are shared out in parts, or one thread would copy them alone while
// the log waits for its lines.
const std::size_t kBatchFiles = 128;
const std::uint64_t kBatchBytes = 4 << 20;
// Directories read ahead of the walk at most; each holds two handles open.
const std::size_t kReadAhead = 64;
// A level of at most this many entries has its lines' paths made as it is
// read, in one text, off the walk's thread; a larger one has them made line
// by line, so that the text of a huge directory is not held whole.
const std::size_t kMaxLevelText = 4096;
std::atomic<long> levelTextLimit{-1};
// Lines waiting for their copies; bounds the memory a large tree takes.
const std::size_t kMaxBacklog = 4096;
// A copy on the walk's thread that may take long enough for the lines
// gathered before it to be written first.
const std::uint64_t kLongCopy = 1 << 20;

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

using Dirs = CopyPool::Dirs;

// What the walk needs of one level, read in one go: its listing, the status of
// each entry it will ask for (a file's at the source and, where times are
// compared, at the destination; a directory's at the source), and the time
// unit of its destination.
struct LevelRead {
    bool listed = false;
    bool brokeOff = false;
    std::vector<platform::DirEntry> entries;
    std::vector<platform::FileStatus> src, dst;
    std::vector<unsigned char> excluded, srcOk;
    std::vector<platform::Existing> dstState;  // Yes: dst holds its status
    std::int64_t unit = 1;
    // The middle of each file's line (AppendResultPaths), entry i's from
    // textAt[i] to textAt[i + 1]; none where the log is off or on the walk's thread.
    std::shared_ptr<std::string> text;
    std::vector<std::uint32_t> textAt;
};

// A level read ahead of the walk, on the pool: its two directories opened
// inside its parent's, then its LevelRead.
struct Scan {
    enum class State { Queued, Running, Done };
    std::shared_ptr<const Dirs> parent;
    std::string name;
    std::vector<std::uint32_t> key;  // its place in the walk's order
    std::shared_ptr<Dirs> dirs = std::make_shared<Dirs>();
    platform::FsResult dstOpened, srcOpened;
    LevelRead read;
    State state = State::Queued;
};

// One walk of a copy backup: the source and destination trees are walked
// together by directory handles, depth first in listing order, on this
// thread, which decides every line; the pool reads the levels it will reach
// next and makes the copies.
class CopyWalk {
public:
    CopyWalk(const BackupJob& job, BackupLog& log) : job_(job), log_(log), dry_(job.dryRun == 1), rules_(job) {
        // A dry run copies nothing, so the walk decides every line itself.
        threads_ = dry_ ? 1 : CopyThreadCount();
        // With one thread every copy is made here, in order, so the lines are
        // written here too; otherwise one writer thread writes them while
        // this one goes on walking.
        lines_ = std::make_unique<OrderedLog>(job, log, threads_ > 1);
        levelText_ = lines_->Threaded() && job.logEnabled == 1;
        if (lines_->Threaded()) {
            pool_ = std::make_unique<CopyPool>(threads_, *lines_);
            if (!pool_->Running()) pool_.reset();
        }
    }

    int Run() {
        Level(job_.sourceDir, job_.destDir, job_.subDirDepth, nullptr, false, nullptr, {});
        Flush();
        if (pool_) {
            pool_->Finish();
            log_.CountBytes(pool_->BytesCopied());
        }
        lines_->Finish();
        marker_.Clear();
        return lines_->AllSucceeded() ? 1 : 0;
    }

private:
    // The subdirectories of a level the walk goes into, and how far ahead of
    // the walk they are being read.
    struct Frame {
        std::shared_ptr<const Dirs> dirs;
        const std::vector<platform::DirEntry>* entries = nullptr;
        std::vector<std::uint32_t> key;
        std::vector<std::size_t> children;  // indexes into the level's entries
        std::vector<std::shared_ptr<Scan>> scans;
        std::size_t queued = 0;
    };

    void Flush() {
        if (batch_.files.empty()) return;
        pool_->Submit(std::move(batch_));
        batch_ = CopyPool::Batch();
    }

    // Reads a level. readDst: the destination's statuses are wanted (times are
    // compared and the directory was there before this run). A destination
    // that was there is also rid of what killed runs left in it.
    void ReadLevel(const Dirs& dirs, bool readDst, bool statDirs, LevelRead& out) const {
        platform::DirListing listing;
        if (!listing.Open(dirs.src)) return;
        out.listed = true;
        platform::DirEntry entry;
        platform::DirListing::Step step;
        while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry)
            out.entries.push_back(std::move(entry));
        out.brokeOff = step != platform::DirListing::Step::End;
        listing.Close();

        const std::size_t n = out.entries.size();
        out.src.resize(n);
        out.dst.resize(n);
        out.excluded.assign(n, 0);
        out.srcOk.assign(n, 0);
        out.dstState.assign(n, platform::Existing::Unknown);
        for (std::size_t i = 0; i < n; ++i) {
            const platform::DirEntry& e = out.entries[i];
            if (!WalkRules::IsFile(e)) {
                if (statDirs && e.name != "." && e.name != "..")
                    out.srcOk[i] = static_cast<bool>(dirs.src.Status(e.name, out.src[i]));
                continue;
            }
            if (rules_.Excluded(e.name)) {
                out.excluded[i] = 1;
                continue;
            }
            out.srcOk[i] = static_cast<bool>(dirs.src.Status(e.name, out.src[i]));
            if (!out.srcOk[i] || !readDst) continue;
            const platform::FsResult r = dirs.dst.Status(e.name, out.dst[i]);
            out.dstState[i] = r ? platform::Existing::Yes
                                : r.error == ENOENT ? platform::Existing::No : platform::Existing::Unknown;
        }
        if (readDst) out.unit = dirs.dst.TimeUnitNanos();
        const long limit = levelTextLimit.load(std::memory_order_relaxed);
        if (levelText_ && n <= (limit < 0 ? kMaxLevelText : static_cast<std::size_t>(limit))) {
            out.text = std::make_shared<std::string>();
            out.text->reserve(n * (dirs.srcPath.size() + dirs.dstPath.size() + 40));
            out.textAt.resize(n + 1);
            for (std::size_t i = 0; i < n; ++i) {
                out.textAt[i] = static_cast<std::uint32_t>(out.text->size());
                if (!out.entries[i].isDirectory)
                    AppendResultPaths(*out.text, dirs.srcPath, dirs.dstPath, out.entries[i].name);
            }
            out.textAt[n] = static_cast<std::uint32_t>(out.text->size());
        }
        // Only a run killed in this tree can have left temporaries in it.
        if (sweep_ && dirs.dst.IsOpen()) platform::RemoveStaleTemporaries(dirs.dst.fd(), SourceHolds(out.entries));
    }
    // A name the source holds is the user's file, whatever its form.
    static std::function<bool(const std::string&)> SourceHolds(const std::vector<platform::DirEntry>& entries) {
        return [&entries](const std::string& name) {
            return std::binary_search(entries.begin(), entries.end(), name,
                                      [](const auto& a, const auto& b) { return Name(a) < Name(b); });
        };
    }
    static const std::string& Name(const platform::DirEntry& e) { return e.name; }
    static const std::string& Name(const std::string& s) { return s; }

    // Opens a level below a root inside its parent's directories and reads
    // it; run on the pool or, for a level not read ahead, by the walk.
    void DoScan(Scan& scan) const {
        using Use = platform::DirHandle::Use;
        scan.dstOpened = scan.dirs->dst.OpenChild(scan.parent->dst, scan.name, Use::Write);
        scan.srcOpened = scan.dirs->src.OpenChild(scan.parent->src, scan.name, Use::Read);
        if (scan.srcOpened)
            ReadLevel(*scan.dirs, job_.compareFileTime == 1 && scan.dstOpened, rules_.KnowsDestination(), scan.read);
    }

    // Runs the first queued scan in the walk's order; a pool task.
    void RunNextScan() {
        std::shared_ptr<Scan> scan;
        {
            std::lock_guard<std::mutex> lock(scanMutex_);
            auto first = std::min_element(queued_.begin(), queued_.end(),
                                          [](const auto& a, const auto& b) { return a->key < b->key; });
            if (first == queued_.end()) return;
            scan = *first;
            queued_.erase(first);
            scan->state = Scan::State::Running;
        }
        DoScan(*scan);
        {
            std::lock_guard<std::mutex> lock(scanMutex_);
            scan->state = Scan::State::Done;
        }
        scanDone_.notify_all();
    }

    // Queues the levels the walk reaches next, the deepest first, up to the bound.
    void ReadAhead() {
        if (!pool_) return;
        for (auto f = frames_.rbegin(); f != frames_.rend() && ahead_ < kReadAhead; ++f) {
            Frame& frame = **f;
            while (frame.queued < frame.children.size() && ahead_ < kReadAhead) {
                auto scan = std::make_shared<Scan>();
                scan->parent = frame.dirs;
                scan->name = (*frame.entries)[frame.children[frame.queued]].name;
                NameDirs(*scan);
                scan->key = frame.key;
                scan->key.push_back(static_cast<std::uint32_t>(frame.queued));
                frame.scans[frame.queued++] = scan;
                {
                    std::lock_guard<std::mutex> lock(scanMutex_);
                    queued_.push_back(scan);
                }
                ++ahead_;
                pool_->Read([this] { RunNextScan(); });
            }
        }
    }

    // The scan of child k of the deepest frame, read ahead or read now.
    std::shared_ptr<Scan> TakeScan(std::size_t k, const std::shared_ptr<const Dirs>& parent,
                                   const std::string& name) {
        Frame& frame = *frames_.back();
        std::shared_ptr<Scan> scan = k < frame.scans.size() ? std::move(frame.scans[k]) : nullptr;
        if (scan) {
            --ahead_;
            std::unique_lock<std::mutex> lock(scanMutex_);
            if (scan->state == Scan::State::Queued) {
                // Not begun: read it here rather than wait for a thread.
                queued_.erase(std::find(queued_.begin(), queued_.end(), scan));
                lock.unlock();
                DoScan(*scan);
            } else {
                scanDone_.wait(lock, [&] { return scan->state == Scan::State::Done; });
            }
            return scan;
        }
        scan = std::make_shared<Scan>();
        scan->parent = parent;
        scan->name = name;
        NameDirs(*scan);
        DoScan(*scan);
        return scan;
    }

    static void NameDirs(Scan& scan) {
        scan.dirs->srcPath = scan.parent->srcPath + "/" + scan.name;
        scan.dirs->dstPath = scan.parent->dstPath + "/" + scan.name;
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
    bool Copy(const Dirs& dirs, bool made, const std::string& name, const platform::FileStatus& status,
              platform::Existing existing) {
        if (dry_) return static_cast<bool>(platform::CheckCopyAt(dirs.src, name, made ? nullptr : &dirs.dst, name, status));
        return static_cast<bool>(platform::CopyFileAt(dirs.src, name, dirs.dst, name, &status, existing));
    }

    // Opens the two directories of a root, the user's own paths (links there
    // are followed), and reads it. Returns false when the level ends here,
    // after its line.
    bool OpenRoot(const std::string& srcPath, const std::string& dstPath, Dirs& dirs, bool& fresh,
                  LevelRead& read, int depth) {
        using Use = platform::DirHandle::Use;
        fresh = false;
        if (job_.makeDestDir == 1 && !platform::PathExists(dstPath)) {
            if (!MakeDir(dstPath, nullptr, false, std::string())) {
                lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                return false;
            }
            fresh = true;
        }
        // A missing destination stays closed and every copy into it fails;
        // one a dry run would make is not there to open.
        if (!(dry_ && fresh)) dirs.dst.Open(dstPath, Use::Write);
        rules_.KnowDestination(dirs.dst);
        if (!dirs.src.Open(srcPath, Use::Read)) {
            lines_->Add("002", srcPath, dstPath, logmsg::kListFailed);
            return false;
        }
        ReadLevel(dirs, job_.compareFileTime == 1 && !fresh && dirs.dst.IsOpen(),
                  rules_.KnowsDestination() && rules_.GoesBelow(depth), read);
        // Before the first copy: the mark that a run is writing here, and
        // whether one that was killed left any temporaries below the root.
        if (!dry_ && dirs.dst.IsOpen()) sweep_ = marker_.Place(dirs.dst.fd(), SourceHolds(read.entries));
        return true;
    }

    // Settles the destination of a level below a root from its scan: made
    // where it is missing and may be made. Returns false when the level ends
    // here, after its line.
    bool SettleLevel(const std::string& srcPath, const std::string& dstPath, const Dirs& parent,
                     bool parentMade, Scan& scan, bool& fresh) {
        using Use = platform::DirHandle::Use;
        fresh = false;
        const std::string& name = scan.name;
        Dirs& dirs = *scan.dirs;
        if (!scan.dstOpened) {
            const int err = scan.dstOpened.error;
            // A link where a directory is needed is never followed: the level
            // fails as one whose directory could not be made, and nothing it
            // points to is touched.
            if (err == ELOOP) {
                lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                return false;
            }
            platform::FileStatus st;
            if (job_.makeDestDir == 1 && (err == ENOENT || !parent.dst.Status(name, st))) {
                if (!MakeDir(dstPath, &parent, parentMade, name)) {
                    lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                    return false;
                }
                fresh = true;
            }
            if (err != ENOENT || fresh) {
                platform::FsResult opened;
                if (!(dry_ && fresh)) opened = dirs.dst.OpenChild(parent.dst, name, Use::Write);
                if (!opened && opened.error == ELOOP) {
                    lines_->Add("001", srcPath, dstPath, logmsg::kMakeDirFailed);
                    return false;
                }
            }
        }
        if (!scan.srcOpened || !scan.read.listed) {
            lines_->Add("002", srcPath, dstPath, logmsg::kListFailed);
            return false;
        }
        return true;
    }

    void Level(const std::string& srcPath, const std::string& dstPath, int depth,
               const std::shared_ptr<const Dirs>& parent, bool parentMade,
               const std::shared_ptr<Scan>& taken, std::vector<std::uint32_t> key) {
        std::shared_ptr<Dirs> dirs;
        LevelRead rootRead;
        LevelRead* read = &rootRead;
        bool fresh = false;
        if (!parent) {
            dirs = std::make_shared<Dirs>();
            dirs->srcPath = srcPath;
            dirs->dstPath = dstPath;
            if (!OpenRoot(srcPath, dstPath, *dirs, fresh, rootRead, depth)) return;
        } else {
            if (!SettleLevel(srcPath, dstPath, *parent, parentMade, *taken, fresh)) return;
            dirs = taken->dirs;
            read = &taken->read;
        }
        // In a dry run a directory to be made is not there.
        const bool made = dry_ && fresh;
        // A directory this run has just made holds nothing: no status is read in it.
        const bool readDestination = job_.compareFileTime == 1 && !fresh;
        const std::vector<platform::DirEntry>& entries = read->entries;
        auto paths = [read](std::size_t i) {
            return read->text ? std::string_view(*read->text).substr(read->textAt[i], read->textAt[i + 1] - read->textAt[i])
                              : std::string_view();
        };

        auto frame = std::make_unique<Frame>();
        frame->dirs = dirs;
        frame->entries = &entries;
        frame->key = std::move(key);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (rules_.Enters(entries[i], depth) && !(read->srcOk[i] && rules_.IsDestination(read->src[i])))
                frame->children.push_back(i);
        frame->scans.resize(frame->children.size());
        frames_.push_back(std::move(frame));
        ReadAhead();

        // The last file taken, which a listing that breaks off names.
        const platform::DirEntry* lastFile = nullptr;
        std::size_t child = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const platform::DirEntry& e = entries[i];
            if (!WalkRules::IsFile(e)) {
                const Frame& f = *frames_.back();
                if (child < f.children.size() && f.children[child] == i) {
                    // The next level may be read here, from a cold disk.
                    if (pool_)
                        Flush();
                    else
                        lines_->WriteReady();
                    std::vector<std::uint32_t> childKey = f.key;
                    childKey.push_back(static_cast<std::uint32_t>(child));
                    std::shared_ptr<Scan> scan = TakeScan(child, dirs, e.name);
                    ++child;
                    Level(srcPath + "/" + e.name, dstPath + "/" + e.name, WalkRules::Below(depth), dirs, made, scan,
                          std::move(childKey));
                    ReadAhead();
                }
                continue;
            }
            if (lines_->Threaded() && lines_->Backlog() >= kMaxBacklog) {
                if (pool_) Flush();
                lines_->WaitBelow(kMaxBacklog / 2);
            }
            lastFile = &e;

            if (read->excluded[i]) {
                lines_->AddFile("003", paths(i), srcPath, dstPath, e.name, logmsg::kExcludedExt);
                continue;
            }
            if (!read->srcOk[i]) {
                lines_->AddFile("004", paths(i), srcPath, dstPath, e.name, logmsg::kNoSourceStatus);
                continue;
            }
            const platform::FileStatus& srcStatus = read->src[i];
            platform::Existing existing = fresh ? platform::Existing::No : platform::Existing::Unknown;
            if (readDestination) {
                existing = read->dstState[i];
                if (existing == platform::Existing::Yes &&
                    DestinationAsNew(read->dst[i], srcStatus, read->unit)) {
                    lines_->AddFile("005", paths(i), srcPath, dstPath, e.name, logmsg::kDestNewer);
                    continue;
                }
            }

            if (!WalkRules::Copies(srcStatus)) {
                lines_->AddFile("006", paths(i), srcPath, dstPath, e.name, logmsg::kCopyFailed);
                continue;
            }

            if (!pool_) {
                if (srcStatus.size >= kLongCopy) lines_->WriteReady();
                const bool ok = Copy(*dirs, made, e.name, srcStatus, existing);
                if (ok) {
                    log_.CountBytes(srcStatus.size);
                    log_.Copied(srcStatus.size);
                }
                lines_->AddFile(ok ? "000" : "006", paths(i), srcPath, dstPath, e.name,
                                ok ? logmsg::kSuccess : logmsg::kCopyFailed);
                continue;
            }
            if (batch_.dirs != dirs) {
                Flush();
                batch_.dirs = dirs;
            }
            batch_.files.push_back(CopyPool::File{e.name, srcStatus, lines_->AddPending(), paths(i), existing});
            batch_.bytes += srcStatus.size;
            if (batch_.files.size() >= kBatchFiles || batch_.bytes >= kBatchBytes) Flush();
        }

        if (read->brokeOff)
            lines_->Add("007", lastFile ? srcPath + "/" + lastFile->name : kUnknown,
                        lastFile ? dstPath + "/" + lastFile->name : kUnknown, logmsg::kUnexpected);
        // The batch may still hold this level's directories; they stay open
        // through its shared pointer until it is copied.
        frames_.pop_back();
        // The lines point into the level's text until they are written.
        if (read->text) lines_->Retain(std::move(read->text));
    }

    const BackupJob& job_;
    BackupLog& log_;
    const bool dry_;
    WalkRules rules_;
    std::unique_ptr<OrderedLog> lines_;
    std::unique_ptr<CopyPool> pool_;
    int threads_ = 1;
    platform::RunMarker marker_;
    bool sweep_ = false;  // set before the first level below the root is read
    bool levelText_ = false;
    CopyPool::Batch batch_;

    // The walk's levels, from the root down.
    std::vector<std::unique_ptr<Frame>> frames_;
    std::size_t ahead_ = 0;  // scans made and not yet taken
    std::mutex scanMutex_;
    std::condition_variable scanDone_;
    std::vector<std::shared_ptr<Scan>> queued_;
};

}  // namespace

int CopyBackup(const BackupJob& job, BackupLog& log) {
    // Each level of a deep tree holds its two directories open.
    static const bool raised = (platform::AllowManyOpenFiles(), true);
    (void)raised;
    return CopyWalk(job, log).Run();
}

namespace testhooks {
void SetLevelTextLimit(long n) { levelTextLimit.store(n < 0 ? -1 : n, std::memory_order_relaxed); }
}  // namespace testhooks
