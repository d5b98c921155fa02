#pragma once
// Counting a source tree before or beside its backup.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct BackupJob;

// The compressed backup's pre-pass: counts the files the archiver will take
// (to size its report buffer) and measures how deep the tree goes.
// depth is the level of directory on entry (0 for the source directory) and
// the deepest level below it on return. Returns -1, leaving depth unchanged,
// when directory cannot be listed to its end.
int CountFiles(const std::string& directory, const std::vector<std::string>& excluded,
               int& depth);

// What a copy backup of job will meet, by the walk's own rules (WalkRules):
// files, each of which gets one result line, and the bytes of those it takes
// to copy (excluded and special files add none).
struct CopyCount {
    std::uint64_t files = 0, bytes = 0;
};
// Level by level through handles, as the walk goes, so a tree deeper than a
// path can name is counted whole. A level that cannot be listed adds
// nothing, as the walk copies nothing of it. Returns false, with what was
// counted so far, when stop turned true first.
bool CountCopyFiles(const BackupJob& job, CopyCount& out, const std::atomic<bool>* stop = nullptr);
