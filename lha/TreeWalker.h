#pragma once
// Walks the source tree in archive order: names sorted by byte, a directory before its
// contents. The walk goes by directory handles, so no path is too long for it; links are
// not followed but stored as links; what cannot be stored is named in the report.

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "lha/CommandLine.h"
#include "lha/FileReading.h"
#include "lha/LhaHeader.h"
#include "lha/Report.h"

namespace lha {

// What a member's header takes of a file's status: kept for every entry of the walk, where a
// struct stat would be three times the size (14 MB for 100,000 files).
struct EntryStat {
    time_t mtime = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    EntryStat() = default;
    explicit EntryStat(const struct stat& s)
        : mtime(s.st_mtime), size(s.st_size), mode(s.st_mode), uid(s.st_uid), gid(s.st_gid) {}
};

struct TreeEntry {
    std::string path;  // relative, '/' between components
    bool isDir = false;
    bool isLink = false;
    std::string linkTarget;  // of a link, as it reads
    EntryStat st;
};

// The header of a member written from the tree, sizes, method and CRC aside. A time the header
// cannot hold becomes the nearest it can, and a report, where given, says so.
MemberHeader EntryHeader(const TreeEntry& e, const EntryStat& st, Report* report);

// The report line for an entry whose header would pass the 65535 bytes a header can hold.
std::string HeaderTooLong(const TreeEntry& e);

struct FileId {
    dev_t dev;
    ino_t ino;
};

class TreeWalker {
public:
    // skip: files never stored (the archive being written and the one it replaces).
    TreeWalker(const Command& cmd, Report& report, std::vector<FileId> skip);

    // Walks the directory open on rootFd. False with errno's text in *error when the root
    // itself cannot be listed.
    bool Run(int rootFd, std::string* error);

    std::vector<TreeEntry> entries;
    bool failed = false;  // something below the root was left out
    // Set before Run for a count: an entry's kind comes from the listing where it gives one,
    // without a status of its own, so that its time, size and owner stay unknown.
    bool kindsOnly = false;
    // Set before Run to be handed each entry in turn instead of keeping them in entries.
    std::function<void(const TreeEntry&)> onEntry;
    // Set before Run to end a count early: once it reads true, the walk takes nothing more.
    const std::atomic<bool>* stop = nullptr;

    struct Listed {
        std::string name;
        unsigned char type;  // as the listing gives it, DT_UNKNOWN where it does not
        ino_t ino;
    };

private:
    bool Excluded(const std::string& rel) const;
    void Walk(SourceDirs& dirs, const std::string& rel, const std::vector<Listed>& names);
    bool ReadLink(int dirFd, const std::string& name, TreeEntry& t);
    void Take(const TreeEntry& t);
    void Fail(const std::string& text);

    const Command& cmd_;
    Report& report_;
    std::vector<FileId> skip_;
};

}  // namespace lha
