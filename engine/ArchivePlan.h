#pragma once
// What the archiver would do with a command line, for a dry run of a compressed
// backup: the LHA core runs the archiver's own checks, walk and merge and
// writes nothing, so the plan is what the archiver then does.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct BackupJob;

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

// The archive a compressed job writes: its destination, its name, a time
// stamp where the name is made anew each run, ".lzh".
std::string JobArchivePath(const BackupJob& job);

// Whether the command line can carry the extension as one pattern.
bool FitsOnTheCommandLine(const std::string& ext);

// The job's excluded extensions that the command line can carry as patterns.
std::vector<std::string> CommandLineExtensions(const BackupJob& job);

// The tree as the archiver will walk it, before the command line is made: its
// depth gives the command its patterns, and the files it will then take size
// the report.
class ArchiveTree {
public:
    // The archive at archivePath is left out where it lies inside the tree;
    // extensions are those that go on the command line. withBytes reads each
    // file's status for its size; a count ends early once *stop reads true.
    ArchiveTree(const std::string& sourceDir, const std::string& archivePath,
                const std::vector<std::string>& extensions, bool withBytes = false,
                const std::atomic<bool>* stop = nullptr);
    // The tree the job's archiver will walk: its archive and its patterns.
    ArchiveTree(const BackupJob& job, bool withBytes, const std::atomic<bool>* stop);
    // The deepest subdirectory level, 0 when there is none.
    int Depth() const { return depth_; }
    // The files and links the archiver will take; -1 when the source cannot
    // be listed.
    int Files() const { return files_; }
    // Their bytes (links count none), when asked for.
    std::uint64_t Bytes() const { return bytes_; }

private:
    int depth_ = 0;
    int files_ = -1;
    std::uint64_t bytes_ = 0;
};
