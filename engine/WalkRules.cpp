/*
 * Decides which files a walk leaves out by extension, how deep it may go and which directory is
 * the backup's own destination.
 */
#include "engine/WalkRules.h"

#include <algorithm>
#include <climits>

#include "engine/BackupJob.h"
#include "engine/FileExtension.h"
#include "platform/AsciiCase.h"

WalkRules::WalkRules(const BackupJob& job) : excluded_(job.excludedExts), backupSubDirs_(job.backupSubDirs == 1) {}

// 1 becomes 0, which stops the descent; -1 becomes -2, still unlimited.
int WalkRules::Below(int depth) { return depth == INT_MIN ? INT_MIN : depth - 1; }

bool WalkRules::Excluded(const std::string& name) const {
    if (excluded_.empty()) return false;
    // Only the name's extension is lowered here, so the listed ones must already be lower-case.
    const std::string ext = platform::AsciiLower(FileExtension(name));
    return std::find(excluded_.begin(), excluded_.end(), ext) != excluded_.end();
}

bool WalkRules::KnowDestination(const platform::DirHandle& destination) {
    platform::FileStatus root;
    if (!destination.Status(".", root)) return false;
    destDevice_ = root.device;
    destInode_ = root.inode;
    haveDestination_ = true;
    return true;
}
