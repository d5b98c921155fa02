/*
 * Merges two path lists by index without touching any file. Old members are first indexed by path,
 * then each tree entry becomes one item that either takes the file anew or points back at the
 * matched member. Old members left unmatched are filtered by the goes test and sorted. A final
 * merge under PathLess joins both lists, so the tree must arrive already in PathLess order; it is
 * not sorted here.
 */
#include "lha/MemberMerge.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "lha/ArchivePaths.h"

namespace lha {

std::vector<ArchiveItem> MergeMembers(const std::vector<MergeInput>& tree, const std::vector<MergeInput>& old,
                                      bool freshen, uint32_t doubtFrom) {
    // Old members by path; of duplicates the first is matched, the rest stay as they are.
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < old.size(); ++i) byPath.emplace(old[i].path, i);
    std::unordered_set<std::string> treeFiles;
    std::unordered_map<std::string, bool> treeKind;
    for (const auto& e : tree) {
        treeKind.emplace(e.path, e.isDir);
        if (!e.isDir) treeFiles.insert(e.path);
    }
    std::vector<bool> oldUsed(old.size(), false);
    std::vector<ArchiveItem> fromTree;
    fromTree.reserve(tree.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        const MergeInput& e = tree[i];
        ArchiveItem it{e.isDir ? ArchiveItem::Dir : ArchiveItem::File, static_cast<long>(i), -1};
        auto f = byPath.find(e.path);
        if (f != byPath.end()) {
            const MergeInput& m = old[f->second];
            // Set even when the kinds differ, so a member whose path changed kind is dropped here
            // and never reaches the kept list.
            oldUsed[f->second] = true;
            if (!e.isDir && !m.isDir) {
                // With both times 100, doubtFrom 100 takes the file again, while doubtFrom 101
                // keeps the member.
                const bool doubtful = e.mtime == m.mtime && e.mtime >= doubtFrom;
                if (freshen && e.mtime <= m.mtime && !doubtful && e.isLink == m.isLink)
                    it = ArchiveItem{ArchiveItem::Old, -1, static_cast<long>(f->second)};  // not newer
                else
                    it.old = static_cast<long>(f->second);
            }
        }
        fromTree.push_back(it);
    }
    // What goes besides the matched members: another kind at the same path, or a path below
    // what is now a file.
    auto goes = [&](const MergeInput& m) {
        // Catches later duplicates of a matched path, which oldUsed does not mark.
        auto k = treeKind.find(m.path);
        if (k != treeKind.end() && k->second != m.isDir) return true;
        // For "a/b/c" this tests "a", then "a/b"; the full path is left to the kind test above.
        for (size_t slash = m.path.find('/'); slash != std::string::npos; slash = m.path.find('/', slash + 1))
            if (treeFiles.count(m.path.substr(0, slash))) return true;
        return false;
    };
    std::vector<ArchiveItem> kept;
    for (size_t i = 0; i < old.size(); ++i)
        if (!oldUsed[i] && !goes(old[i])) kept.push_back(ArchiveItem{ArchiveItem::Old, -1, static_cast<long>(i)});
    auto itemPath = [&](const ArchiveItem& it) -> const std::string& {
        return it.entry >= 0 ? tree[static_cast<size_t>(it.entry)].path : old[static_cast<size_t>(it.old)].path;
    };
    auto less = [&](const ArchiveItem& a, const ArchiveItem& b) { return PathLess(itemPath(a), itemPath(b)); };
    // Stable, so duplicates of one path keep their archive order; the merge below puts them before
    // the tree's item.
    std::stable_sort(kept.begin(), kept.end(), less);
    std::vector<ArchiveItem> items;
    items.reserve(fromTree.size() + kept.size());
    std::merge(kept.begin(), kept.end(), fromTree.begin(), fromTree.end(), std::back_inserter(items), less);
    return items;
}

}  // namespace lha
