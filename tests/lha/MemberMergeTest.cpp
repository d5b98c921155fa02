// The merge of the tree with the archive being updated, as a table: the tree and the old
// members in, the members of the new archive out, written as "what:path" (dir, new, updated,
// kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lha/MemberMerge.h"

using lha::ArchiveItem;
using lha::MergeInput;

namespace {

// "d/" is a directory, anything else a file; "@N" sets the time.
std::vector<MergeInput> list(const std::vector<std::string>& names) {
    std::vector<MergeInput> out;
    for (std::string s : names) {
        MergeInput m;
        m.mtime = 100;
        const size_t at = s.find('@');
        if (at != std::string::npos) {
            m.mtime = static_cast<uint32_t>(std::stoul(s.substr(at + 1)));
            s.resize(at);
        }
        m.isDir = s.back() == '/';
        if (m.isDir) s.pop_back();
        m.path = s;
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> merged(const std::vector<std::string>& tree, const std::vector<std::string>& old,
                                bool freshen = true, uint32_t doubtFrom = UINT32_MAX) {
    const std::vector<MergeInput> t = list(tree), o = list(old);
    std::vector<std::string> out;
    for (const ArchiveItem& it : lha::MergeMembers(t, o, freshen, doubtFrom)) {
        if (it.kind == ArchiveItem::Old) {
            const MergeInput& m = o[static_cast<size_t>(it.old)];
            out.push_back("kept:" + m.path + (m.isDir ? "/" : ""));
            continue;
        }
        const MergeInput& e = t[static_cast<size_t>(it.entry)];
        const char* what = it.kind == ArchiveItem::Dir ? "dir:" : it.old >= 0 ? "updated:" : "new:";
        out.push_back(what + e.path + (e.isDir ? "/" : ""));
    }
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(UnlhaMemberMergeTest, Table) {
    struct Case {
        const char* name;
        Names tree, old;
        bool freshen;
        Names expected;
    } cases[] = {
        {"create: nothing old", {"a", "d/", "d/b"}, {}, true, {"new:a", "dir:d/", "new:d/b"}},
        {"newer replaces, older and equal keep the member",
         {"newer@200", "older@50", "same@100"},
         {"newer", "older", "same"},
         true,
         {"updated:newer", "kept:older", "kept:same"}},
        {"verb a replaces whatever the time", {"older@50"}, {"older"}, false, {"updated:older"}},
        {"gone files stay, in path order", {"b", "d/", "d/y"}, {"a", "d/", "d/x", "d/z", "e"}, true,
         {"kept:a", "new:b", "dir:d/", "kept:d/x", "new:d/y", "kept:d/z", "kept:e"}},
        {"a file that became a directory", {"p/", "p/q"}, {"p", "r"}, true, {"dir:p/", "new:p/q", "kept:r"}},
        {"a directory that became a file: what was below it goes too",
         {"d", "e"},
         {"d/", "d/x", "d/sub/", "d/sub/y", "dx", "e"},
         true,
         {"new:d", "kept:dx", "kept:e"}},
        {"below a file without its own directory member", {"d"}, {"d/x"}, true, {"new:d"}},
        {"a directory kept as a directory", {"d/", "d/a"}, {"d/", "d/a@50"}, true, {"dir:d/", "updated:d/a"}},
        {"order: '/' before every other byte", {"a/", "a/z", "a.txt", "a0"}, {"a/b", "a-"}, true,
         {"dir:a/", "kept:a/b", "new:a/z", "kept:a-", "new:a.txt", "new:a0"}},
        {"duplicates in the old archive: the first is matched", {"x@200"}, {"x", "x"}, true,
         {"kept:x", "updated:x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(merged(c.tree, c.old, c.freshen), c.expected) << c.name;
}

// Times are whole seconds: a file whose time equals its member's was perhaps changed again
// after the last update read it, within that same second. From the second that update began
// on, an equal time replaces the member; before it, the member is the file as it is.
TEST(UnlhaMemberMergeTest, AnEqualTimeFromTheLastUpdatesSecondOnIsTakenAgain) {
    EXPECT_EQ(merged({"before@99", "at@100", "after@101", "newer@102"}, {"before@99", "at@100", "after@101", "newer@101"},
                     true, 100),
              (Names{"kept:before", "updated:at", "updated:after", "updated:newer"}));
}
