#pragma once
// The one way a file is replaced: the new entry is made beside its target
// under a fresh temporary name and renamed over it, so the target's name
// always holds either the previous entry or the whole new one.
//
// Temporary names are ".brennick-PID-N.tmp": hidden, short whatever the
// target's name, and naming the process that made them, so that one a killed
// run left can be told from one a running copy is writing.

#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

// make(dirfd, tmpName) creates the new entry (a file written and closed, a
// link, ...) at tmpName in dirfd and returns 0, or an errno; EEXIST means the
// name was taken and another one is tried. The entry is then renamed over
// name in the same directory. On any failure the temporary entry is removed
// and the target is left as it was. With durable, the directory is synced
// after the rename (the caller syncs the file's own data inside make). A
// writer holds a file it makes locked (flock) while it has it open, which
// tells RemoveStaleTemporaries that it is not stale.
using MakeEntry = std::function<int(int dirfd, const char* tmpName)>;
FsResult WriteBesideThenRename(int dirfd, const std::string& name, const MakeEntry& make,
                               bool durable = false);

// Whether name has the form of our temporary names; pid is the process named.
bool IsTemporaryName(const std::string& name, long& pid);

// Removes from the directory dirfd the temporary entries that earlier runs of
// this program left when they were killed: names of our own form only, made
// by a process that is gone, and for a file only while no one holds it locked
// (checked under the lock, on the very file the name still holds). keep(name)
// true spares a name (one the source of a backup holds: then it is the user's
// file). Returns how many were removed; a directory that cannot be listed
// removes none.
int RemoveStaleTemporaries(int dirfd, const std::function<bool(const std::string&)>& keep);

// The mark a run leaves at the root of a destination tree while it writes
// into it: ".brennick-PID-N.run", held locked for as long as the run lasts and
// removed at its clean end. Temporary files can be left in the tree only by a
// run that did not end cleanly, so only a marker that no one holds says the
// whole tree is to be rid of them; after clean runs nothing below the root
// needs listing.
class RunMarker {
public:
    RunMarker() = default;
    ~RunMarker();  // without Clear the marker stays, as after a kill
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;

    // Rids the root dirfd of stale temporaries, notes the markers of runs
    // that ended without clearing theirs, and places this run's. keep(name)
    // spares a name (one the source holds). Returns whether the rest of the
    // tree is to be swept (RemoveStaleTemporaries in each directory): a
    // killed run's marker was there, or this run's could not be placed.
    bool Place(int dirfd, const std::function<bool(const std::string&)>& keep);
    // The clean end: removes this run's marker and those Place found stale.
    void Clear();

private:
    int dirfd_ = -1, fd_ = -1;
    std::string name_;
    std::vector<std::string> stale_;
};

// Whether name has the form of a run's marker.
bool IsRunMarkerName(const std::string& name);

namespace testhooks {
// Called after the temporary entry is made and before it is renamed over its
// target (a test can end the process there). Empty function removes it.
void SetBeforeRename(std::function<void()> hook);
}  // namespace testhooks

}  // namespace platform
