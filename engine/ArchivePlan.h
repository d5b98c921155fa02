#pragma once
// What the archiver would do with a command line, for a dry run of a compressed
// backup: the LHA core runs the archiver's own checks, walk and merge and
// writes nothing, so the plan is what the archiver then does.

#include <string>
#include <vector>

struct ArchivePlan {
    // One line per member that changes, in archive order: "add: PATH",
    // "replace: PATH", then "remove: PATH" for the members the update would
    // drop (a directory with a trailing '/'), names in the log's escaped form;
    // then the archiver's own lines on what it would leave out or why it would
    // fail. Lines joined by CR LF.
    std::string text;
    // The archiver would return a failure: the job's "013".
    bool fails = false;
};

ArchivePlan PlanArchive(const std::string& commandLine);

// The tree as the archiver will walk it, before the command line is made: its
// depth gives the command its patterns, and the files it will then take size
// the report.
class ArchiveTree {
public:
    // The archive at archivePath is left out where it lies inside the tree;
    // extensions are those that go on the command line.
    ArchiveTree(const std::string& sourceDir, const std::string& archivePath,
                const std::vector<std::string>& extensions);
    // The deepest subdirectory level, 0 when there is none.
    int Depth() const { return depth_; }
    // The files and links the archiver will take; -1 when the source cannot
    // be listed.
    int Files() const { return files_; }

private:
    int depth_ = 0;
    int files_ = -1;
};
