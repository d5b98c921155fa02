/*
 * Builds the list of files and directories to archive by a depth-first walk. run() lists the root,
 * and walk() then sorts out each name: skipped, reported, or added to entries, with directories
 * entered at once. A failure to list the root ends the run, while trouble further down is
 * reported, sets failed and lets the walk go on.
 */
#include "archiver/TreeWalker.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archiver/ArchivePaths.h"
#include "archiver/FileReading.h"

namespace unlha {

namespace {

int listDirectory(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.c_str());
    if (!d) return errno;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        dirent* de = readdir(d);
        if (!de) break;
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
        names.emplace_back(de->d_name);
    }
    // Saved before closedir can change it.
    const int e = errno;
    closedir(d);
    std::sort(names.begin(), names.end());
    return e;
}

}  // namespace

TreeWalker::TreeWalker(const Command& cmd, Report& report, std::vector<FileId> skip)
    : cmd_(cmd), report_(report), skip_(std::move(skip)) {}

bool TreeWalker::run(const std::string& root, std::string* error) {
    std::vector<std::string> names;
    const int e = listDirectory(root, names);
    if (e) {
        *error = ErrnoText(e);
        return false;
    }
    walk(root, "", names);
    return true;
}

bool TreeWalker::excluded(const std::string& rel) const {
    for (const auto& p : cmd_.excludes)
        if (MatchesPattern(p, rel)) return true;
    return false;
}

void TreeWalker::walk(const std::string& abs, const std::string& rel, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const std::string childAbs = JoinPath(abs, name);
        const std::string childRel = rel.empty() ? name : rel + "/" + name;
        TreeEntry t;
        t.path = childRel;
        if (lstat(childAbs.c_str(), &t.st) != 0) {
            if (errno == ENOENT) continue;  // gone since the listing
            fail("Cannot read " + Report::Name(childRel) + ": " + ErrnoText(errno));
            continue;
        }
        // Compared by device and inode, so a skipped file is recognised under any name, hard links
        // included.
        bool self = false;
        for (const auto& id : skip_)
            if (id.dev == t.st.st_dev && id.ino == t.st.st_ino) self = true;
        if (self) continue;
        if (S_ISDIR(t.st.st_mode)) {
            // Directory separators are stored as 0xFF, so such a name would read back as two
            // components. A file's own name is stored without that change and needs no check.
            if (name.find('\xFF') != std::string::npos) {
                fail("Left out (name holds byte 0xFF, the archive's path separator): " + Report::Name(childRel) +
                     "/");
                continue;
            }
            t.isDir = true;
            // Added before the listing, so a directory that cannot be read still gets its entry.
            entries.push_back(t);
            std::vector<std::string> sub;
            const int e = listDirectory(childAbs, sub);
            if (e) {
                fail("Cannot read directory " + Report::Name(childRel) + "/: " + ErrnoText(e));
                continue;
            }
            walk(childAbs, childRel, sub);
            continue;
        }
        // Directories never get here: the patterns apply to the other entries alone.
        if (excluded(childRel)) continue;
        if (S_ISLNK(t.st.st_mode)) {
            // Reported without setting failed, unlike the two cases below.
            report_.problem("Symbolic link not stored: " + Report::Name(childRel));
        } else if (!S_ISREG(t.st.st_mode)) {
            fail("Left out (not a regular file): " + Report::Name(childRel));
        } else if (static_cast<uint64_t>(t.st.st_size) >= k4GiB) {
            // The header holds sizes in 32 bits.
            fail("Left out (4 GiB or more): " + Report::Name(childRel));
        } else {
            entries.push_back(t);
        }
    }
}

void TreeWalker::fail(const std::string& text) {
    report_.problem(text);
    failed = true;
}

}  // namespace unlha
