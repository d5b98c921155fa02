#include "lha/TreeWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lha/ArchivePaths.h"

namespace lha {

namespace {

// Lists the directory open on dirFd (which stays open), names sorted by byte.
int ListDirectory(int dirFd, std::vector<TreeWalker::Listed>& names) {
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* d = fdopendir(fd);
    if (!d) {
        const int e = errno;
        close(fd);
        return e;
    }
    for (;;) {
        errno = 0;
        dirent* de = readdir(d);
        if (!de) break;
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
        names.push_back({de->d_name, de->d_type, de->d_ino});
    }
    const int e = errno;
    closedir(d);
    std::sort(names.begin(), names.end(),
              [](const TreeWalker::Listed& a, const TreeWalker::Listed& b) { return a.name < b.name; });
    return e;
}

}  // namespace

MemberHeader EntryHeader(const TreeEntry& e, const EntryStat& st, Report* report) {
    MemberHeader h;
    h.path = e.path;
    h.isDirectory = e.isDir;
    h.isLink = e.isLink;
    h.linkTarget = e.linkTarget;
    h.method = e.isDir || e.isLink ? "-lhd-" : "-lh0-";
    bool outOfRange = false;
    h.mtime = HeaderTime(st.mtime, &outOfRange);
    if (outOfRange && report)
        report->Problem("Time of " + Report::Name(e.path) + (e.isDir ? "/" : "") +
                        (st.mtime < 0 ? " lies before 1970: stored as 1970-01-01 00:00:00 UTC"
                                      : " lies after 2106: stored as 2106-02-07 06:28:15 UTC"));
    h.mode = static_cast<uint16_t>(st.mode & 0xFFFF);
    // The owner only where it is not the archiving user's own: extracting gives a file to
    // the user who extracts it anyway, and the 7 bytes a member weigh where files are small.
    static const uid_t self = geteuid();
    static const gid_t group = getegid();
    if (st.uid <= 0xFFFF && st.gid <= 0xFFFF && (st.uid != self || st.gid != group)) {
        h.hasOwner = true;
        h.uid = static_cast<uint16_t>(st.uid);
        h.gid = static_cast<uint16_t>(st.gid);
    }
    return h;
}

std::string HeaderTooLong(const TreeEntry& e) {
    if (e.isLink) return "Left out (path and link target too long for a header): " + Report::Name(e.path);
    return "Left out (path too long for a header): " + Report::Name(e.path) + (e.isDir ? "/" : "");
}

TreeWalker::TreeWalker(const Command& cmd, Report& report, std::vector<FileId> skip)
    : cmd_(cmd), report_(report), skip_(std::move(skip)) {}

bool TreeWalker::Run(int rootFd, std::string* error) {
    std::vector<Listed> names;
    const int e = ListDirectory(rootFd, names);
    if (e) {
        *error = ErrnoText(e);
        return false;
    }
    SourceDirs dirs(rootFd);
    Walk(dirs, "", names);
    return true;
}

bool TreeWalker::Excluded(const std::string& rel) const {
    for (const auto& p : cmd_.excludes)
        if (MatchesPattern(p, rel)) return true;
    return false;
}

// A link is stored as its path and target joined by '|', split at the last '/' into the
// directory and name headers, so a '|' in the path or a 0xFF byte (the directory header's
// separator) in either would read back as something else.
bool TreeWalker::ReadLink(int dirFd, const std::string& name, TreeEntry& t) {
    std::string target(static_cast<size_t>(t.st.size > 0 ? t.st.size : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = readlinkat(dirFd, name.c_str(), &target[0], target.size());
        if (n < 0) {
            if (errno == ENOENT) return false;  // gone since the listing
            Fail("Cannot read link " + Report::Name(t.path) + ": " + ErrnoText(errno));
            return false;
        }
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (t.path.find('|') != std::string::npos || t.path.find('\xFF') != std::string::npos ||
        target.find('\xFF') != std::string::npos) {
        Fail("Left out (link whose path holds '|' or whose path or target holds byte 0xFF): " + Report::Name(t.path));
        return false;
    }
    t.isLink = true;
    t.linkTarget = target;
    return true;
}

namespace {

// The kind a listing gives, as a status with the type bits alone.
mode_t KindOf(unsigned char type) {
    switch (type) {
    case DT_DIR: return S_IFDIR;
    case DT_REG: return S_IFREG;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;
    }
}

}  // namespace

void TreeWalker::Walk(SourceDirs& dirs, const std::string& rel, const std::vector<Listed>& names) {
    for (const auto& listed : names) {
        if (stop && *stop) return;
        const std::string& name = listed.name;
        const std::string childRel = rel.empty() ? name : rel + "/" + name;
        const int dirFd = dirs.Open(rel);
        if (dirFd < 0) {
            Fail("Cannot read directory " + Report::Name(rel) + "/: " + ErrnoText(errno));
            return;
        }
        TreeEntry t;
        t.path = childRel;
        struct stat st;
        // Counting takes the kind from the listing where it gives one; a file that may be
        // one to skip is looked at closer.
        bool mayBeSkipped = false;
        for (const auto& id : skip_) mayBeSkipped = mayBeSkipped || id.ino == listed.ino;
        const bool fromListing = kindsOnly && KindOf(listed.type) != 0 && !mayBeSkipped;
        if (fromListing) {
            st = {};
            st.st_mode = KindOf(listed.type);
            st.st_ino = listed.ino;
        } else if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since the listing
            Fail("Cannot read " + Report::Name(childRel) + ": " + ErrnoText(errno));
            continue;
        }
        bool self = false;
        for (const auto& id : skip_)
            if (!fromListing && id.dev == st.st_dev && id.ino == st.st_ino) self = true;
        if (self) continue;
        t.st = EntryStat(st);
        if (S_ISDIR(st.st_mode)) {
            if (name.find('\xFF') != std::string::npos) {
                Fail("Left out (name holds byte 0xFF, the archive's path separator): " + Report::Name(childRel) + "/");
                continue;
            }
            t.isDir = true;
            Take(t);
            std::vector<Listed> sub;
            const int subFd = dirs.Open(childRel);
            const int e = subFd < 0 ? errno : ListDirectory(subFd, sub);
            if (e) {
                Fail("Cannot read directory " + Report::Name(childRel) + "/: " + ErrnoText(e));
                continue;
            }
            Walk(dirs, childRel, sub);
            continue;
        }
        if (Excluded(childRel)) continue;
        if (S_ISLNK(st.st_mode)) {
            if (ReadLink(dirFd, name, t)) Take(t);
        } else if (!S_ISREG(st.st_mode)) {
            Fail("Left out (not a regular file): " + Report::Name(childRel));
        } else {
            Take(t);
        }
    }
}

void TreeWalker::Take(const TreeEntry& t) {
    if (onEntry)
        onEntry(t);
    else
        entries.push_back(t);
}

void TreeWalker::Fail(const std::string& text) {
    report_.Problem(text);
    failed = true;
}

}  // namespace lha
