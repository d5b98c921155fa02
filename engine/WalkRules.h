#pragma once
// What a copy backup's walk takes from its source, decided in one place: the
// walk, its dry run and the count for progress all ask this object, so the
// count comes out as what the run then handles.
//
// depth is the number of levels still allowed below the level in hand: the
// job's subDirDepth at its source; a negative depth sets no limit.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

struct BackupJob;

class WalkRules {
public:
    explicit WalkRules(const BackupJob& job);

    // Whether a level at depth has its subdirectories walked into.
    bool GoesBelow(int depth) const { return backupSubDirs_ && depth != 0; }
    // Whether the walk goes into the entry e of a level at depth: a directory
    // other than "." and "..", where the level goes below. A link is never a
    // directory entry, so no link is followed.
    bool Enters(const platform::DirEntry& e, int depth) const {
        return e.isDirectory && e.name != "." && e.name != ".." && GoesBelow(depth);
    }
    // The depth of a level entered from one at depth; the lowest stays where
    // it is rather than overflow.
    static int Below(int depth);

    // Every entry that is not a directory is a file the walk meets, with one
    // result line: a link, a FIFO, a socket or a device too.
    static bool IsFile(const platform::DirEntry& e) { return !e.isDirectory; }
    // Whether the file name is left out by its extension ("003"): the text
    // after its last '.', or <nothing> without one, lower-cased (ASCII) and
    // compared exactly with the job's list.
    bool Excluded(const std::string& name) const;
    // Whether a file of that status (its own, a link not followed) is copied:
    // a regular file, or a link as a link. A FIFO, socket or device is met and
    // fails ("006") without being opened.
    static bool Copies(const platform::FileStatus& st) { return st.isRegular || st.isSymlink; }

    // A destination inside its own source is the backup, not part of what it
    // backs up: walking into it would count and copy the last backup again,
    // nested one level deeper on every run. Takes its identity from the
    // destination root, held open; false when that cannot be read.
    bool KnowDestination(const platform::DirHandle& destination);
    bool KnowsDestination() const { return haveDestination_; }
    // Whether a directory of that status (read without following a link) is
    // the destination, which is then not walked into.
    bool IsDestination(const platform::FileStatus& dir) const {
        return haveDestination_ && dir.device == destDevice_ && dir.inode == destInode_;
    }

private:
    std::vector<std::string> excluded_;
    bool backupSubDirs_ = false;
    bool haveDestination_ = false;
    std::uint64_t destDevice_ = 0, destInode_ = 0;
};
