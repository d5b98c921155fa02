#pragma once
// Which members the new archive holds, in archive order: the tree's entries merged with the
// members of the archive being updated. A pure function of the two lists.

#include <cstdint>
#include <string>
#include <vector>

namespace lha {

struct MergeInput {
    std::string path;  // '/' between components
    bool isDir = false;
    uint32_t mtime = 0;
    bool isLink = false;
};

struct ArchiveItem {
    enum Kind { Dir, File, Old } kind;
    long entry = -1;  // index into the tree's entries (Dir, File)
    long old = -1;    // index into the old members (Old), or the member a File replaces
    bool operator==(const ArchiveItem& o) const { return kind == o.kind && entry == o.entry && old == o.old; }
};

// tree: the walk in archive order; old: the old archive's members in their order.
// freshen: a file whose time is not newer than its member's keeps the member, except
// that an equal time from doubtFrom on is taken again: times are whole seconds, and the
// update that wrote the member may have read the file within the second in which it
// changed once more (doubtFrom is the second in which that update began).
// A file that became a link, or a link that became a file, is taken again whatever its time.
// A member whose file has gone stays. A member whose path is now of the other kind (a file
// that became a directory, a directory that became a file), and every member below a path
// that is now a file, goes: no reader can extract both.
std::vector<ArchiveItem> MergeMembers(const std::vector<MergeInput>& tree, const std::vector<MergeInput>& old,
                                      bool freshen, uint32_t doubtFrom = UINT32_MAX);

}  // namespace lha
