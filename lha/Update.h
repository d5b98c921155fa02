#pragma once
// What a command does before it writes a byte: the checks on the source, the destination and
// the archive in place, the reading of that archive, the walk of the tree and the merge with
// the old members. The archiver runs it and then writes; a plan runs the same and writes
// nothing, so that what a plan says is what the archiver then does.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lha/CommandLine.h"
#include "lha/MemberMerge.h"
#include "lha/OldArchive.h"
#include "lha/Report.h"
#include "lha/TreeWalker.h"

namespace lha {

// What Unlha returns. Only 0 means the archive was written with every file in it.
enum ResultCode : int {
    kWritten = 0,
    kBadCommand = 1,        // the command line, or an archive name that names a directory
    kSourceUnreadable = 2,  // the source directory is missing or cannot be listed
    kCannotWrite = 3,       // the destination, the temporary file, or writing it
    kOldUnreadable = 4,     // the archive to update cannot be read; it is left as it was
    kIncomplete = 5,        // written, but some files were left out (the report names them)
    kInternalError = 6,     // out of memory or another unexpected failure
    kNothingToStore = 7,    // the source holds nothing to store: no archive is written
};

class Update {
public:
    Update(const Command& cmd, Report& report);
    ~Update();
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

    // The source can be listed, the destination is a directory, and the archive in place, if
    // any, is a regular file whose headers read; its damaged members are dropped with a
    // report line. kWritten to go on, else the code with the report's error and summary.
    int Open();
    // Walks the tree (never taking in the files of skip) and merges it with the old members
    // into items. kWritten to go on, else the code with the report's lines.
    int WalkAndMerge();
    // A failure: the error line and the summary of an archive not written; returns code.
    int Fail(int code, const std::string& text);

    const Command& cmd;
    Report& report;
    int rootFd = -1;
    int oldFd = -1;
    std::string destDir;
    OldArchive old;
    bool haveOld = false;
    mode_t oldMode = 0;
    uint32_t doubtFrom = UINT32_MAX;  // a member's equal time from this second on is doubtful
    std::vector<FileId> skip;         // the archive in place; the caller adds its own file
    std::unique_ptr<TreeWalker> walker;
    std::vector<ArchiveItem> items;
};

// One member of the archive a command would write, in archive order.
struct PlannedMember {
    enum Action {
        Add,      // from the tree, with no member of its kind at its path before
        Replace,  // from the tree, in place of the member at its path
        Keep,     // the old member as it is
        Same,     // a directory stored again with the header it had: no change
    };
    Action action = Add;
    std::string path;  // '/' between components
    bool isDir = false;
    uint32_t mtime = 0;  // the time its header holds
    bool isLink = false;
};

struct Plan {
    std::vector<PlannedMember> members;
    // Old members the archive would no longer hold: of another kind now, or below what is
    // now a file (damaged ones are named among the report's problems).
    std::vector<PlannedMember> removed;
};

// Runs the command as the archiver would, up to the writing, and writes nothing: no
// temporary file, no archive. The result is the code the archiver would return, the report
// holds the lines it would write besides its member lines, and plan the members. Beyond the
// archiver's own checks it asks what writing would find out: whether the destination takes
// a new file and whether each file to store can be opened for reading.
int PlanCommand(const Command& cmd, Report& report, Plan& plan);

// The tree as the archiver will walk it, for a count before the command is built: each file
// (regular or link) and directory in turn, the archive at archivePath left out where it lies
// in the tree. Entries carry their kind and path alone unless withStatus asks for the whole
// status (a size for progress). The walk ends early once *stop reads true. False when the
// source cannot be listed.
bool WalkSource(const std::string& source, const std::string& archivePath,
                const std::function<void(const TreeEntry&)>& onEntry, bool withStatus = false,
                const std::atomic<bool>* stop = nullptr);

}  // namespace lha
