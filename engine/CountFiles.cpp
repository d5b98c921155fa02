/*
 * Counts a source tree in two ways. CountFiles recurses by path name and hands back the file count
 * and the deepest level reached. CopyCounter goes through directory handles and applies WalkRules,
 * adding to the caller's CopyCount as it goes, so a stopped count keeps what it has. It tries to
 * learn the destination before the first level, because a destination inside the source must be
 * skipped rather than counted.
 */
#include "engine/CountFiles.h"

#include <algorithm>

#include "engine/BackupJob.h"
#include "engine/FileExtension.h"
#include "engine/WalkRules.h"
#include "platform/FileSystem.h"

int CountFiles(const std::string& directory, const std::vector<std::string>& excluded,
               int& depth) {
    int count = 0;
    int deepest = depth;
    platform::DirListing listing;
    if (!listing.Open(directory)) return -1;

    platform::DirEntry entry;
    platform::DirListing::Step step;
    while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry) {
        if (entry.isDirectory) {
            if (entry.name == "." || entry.name == "..") continue;
            int childDepth = depth + 1;
            // A subdirectory that returns -1 adds no files, but childDepth then still holds depth
            // + 1, so the directory itself counts towards the deepest level.
            int rc = CountFiles(directory + "/" + entry.name, excluded, childDepth);
            if (rc != -1) count += rc;
            if (childDepth > deepest) deepest = childDepth;
            continue;
        }
        // Not lower-cased, unlike the copy backup: only the buffer size
        // depends on it.
        if (std::find(excluded.begin(), excluded.end(), FileExtension(entry.name)) == excluded.end())
            ++count;
    }
    listing.Close();
    // The loop ends on a failed read as well as at the end of the listing, and only step tells
    // them apart. depth is written after this check, so a failure leaves it as it was.
    if (step != platform::DirListing::Step::End) return -1;
    depth = deepest;
    return count;
}

namespace {

class CopyCounter {
public:
    CopyCounter(const BackupJob& job, CopyCount& out, const std::atomic<bool>* stop)
        : job_(job), rules_(job), out_(out), stop_(stop) {
        // Takes the last component, ignoring trailing slashes: for "/mnt/backup/" end is 10 and
        // slash 4, which gives "backup". Without a slash, npos + 1 wraps to 0 and the whole name
        // is taken. An empty path or one of slashes alone leaves destName_ empty.
        const std::size_t end = job.destDir.find_last_not_of('/');
        const std::size_t slash = end == std::string::npos ? std::string::npos : job.destDir.rfind('/', end);
        if (end != std::string::npos) destName_ = job.destDir.substr(slash + 1, end - slash);
    }

    bool Run() {
        LearnDestination();
        platform::DirHandle root;
        if (root.Open(job_.sourceDir, platform::DirHandle::Use::Read)) Level(root, job_.subDirDepth);
        return !Stopped();
    }

private:
    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // The walk knows the destination once it has opened it, after making it
    // where that is its job; a count that runs beside it may start first.
    void LearnDestination() {
        platform::DirHandle destination;
        if (destination.Open(job_.destDir, platform::DirHandle::Use::Write)) rules_.KnowDestination(destination);
    }

    void Level(const platform::DirHandle& dir, int depth) {
        platform::DirListing listing;
        if (!listing.Open(dir)) return;
        platform::DirEntry e;
        while (!Stopped() && listing.Next(e) == platform::DirListing::Step::Entry) {
            if (!WalkRules::IsFile(e)) {
                if (!rules_.Enters(e, depth)) continue;
                // A destination made since the count began is listed under its own name.
                if (!rules_.KnowsDestination() && e.name == destName_) LearnDestination();
                platform::FileStatus st;
                // The match is made on the status, not the name, so another directory that merely
                // shares the destination's name is still counted.
                if (rules_.KnowsDestination() && dir.Status(e.name, st) && rules_.IsDestination(st)) continue;
                platform::DirHandle child;
                if (child.OpenChild(dir, e.name, platform::DirHandle::Use::Read)) Level(child, WalkRules::Below(depth));
                continue;
            }
            ++out_.files;
            if (rules_.Excluded(e.name)) continue;
            platform::FileStatus st;
            if (dir.Status(e.name, st) && WalkRules::Copies(st)) out_.bytes += st.size;
        }
    }

    const BackupJob& job_;
    WalkRules rules_;
    CopyCount& out_;
    const std::atomic<bool>* stop_;
    std::string destName_;
};

}  // namespace

bool CountCopyFiles(const BackupJob& job, CopyCount& out, const std::atomic<bool>* stop) {
    out = CopyCount();
    return CopyCounter(job, out, stop).Run();
}
