#pragma once
// Walks the source tree in archive order: names sorted by byte, a directory before its
// contents. Links are not followed; what cannot be stored is named in the report.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "archiver/CommandLine.h"
#include "archiver/Report.h"

namespace unlha {

struct TreeEntry {
    std::string path;  // relative, '/' between components
    bool isDir = false;
    struct stat st;
};

struct FileId {
    dev_t dev;
    ino_t ino;
};

class TreeWalker {
public:
    // skip: files never stored (the archive being written and the one it replaces).
    TreeWalker(const Command& cmd, Report& report, std::vector<FileId> skip);

    // False with errno's text in *error when the root itself cannot be listed.
    bool run(const std::string& root, std::string* error);

    std::vector<TreeEntry> entries;
    bool failed = false;  // something below the root was left out

private:
    bool excluded(const std::string& rel) const;
    void walk(const std::string& abs, const std::string& rel, const std::vector<std::string>& names);
    void fail(const std::string& text);

    const Command& cmd_;
    Report& report_;
    std::vector<FileId> skip_;
};

}  // namespace unlha
