#include "engine/ArchivePlan.h"

#include <cerrno>
#include <cstdint>
#include <map>

#include "engine/BackupLog.h"
#include "engine/LhaMembers.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"

namespace {

// The archiver's wildcard within one level: '*' any run, '?' one byte, letters
// compared without ASCII case.
bool Matches(const std::string& pattern, const std::string& name) {
    std::size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || platform::AsciiLower(std::string(1, pattern[p])) ==
                                      platform::AsciiLower(std::string(1, name[s])))) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

struct Planner {
    const std::vector<std::string>& excluded;
    const std::map<std::string, const LhaMember*>& old;
    bool update;
    platform::FileStatus archive;  // the archive in place, when update
    std::int64_t doubtFrom;        // an equal time from this second on replaces, as the archiver has it
    std::string text;
    bool fails = false;

    void Note(const std::string& rel, bool isDir, bool replace) {
        if (!text.empty()) text += "\r\n";
        text += replace ? "replace: " : "add: ";
        text += EscapeLogName(rel);
        if (isDir) text += '/';
    }

    void Walk(const std::string& abs, const std::string& rel) {
        platform::DirListing listing;
        if (!listing.Open(abs)) {
            fails = true;
            return;
        }
        platform::DirEntry e;
        while (listing.Next(e) == platform::DirListing::Step::Entry) {
            if (e.name == "." || e.name == "..") continue;
            const std::string childAbs = abs + "/" + e.name;
            const std::string childRel = rel.empty() ? e.name : rel + "/" + e.name;
            platform::FileStatus st;
            if (platform::FsResult r = platform::GetFileStatus(childAbs, st); !r) {
                // Gone since the listing is no failure of the archiver's; anything else is.
                if (r.error != ENOENT) fails = true;
                continue;
            }
            // The archiver never takes in the archive it updates.
            if (update && st.device == archive.device && st.inode == archive.inode) continue;
            auto found = old.find(childRel);
            const LhaMember* m = found == old.end() ? nullptr : found->second;
            if (e.isDirectory) {
                if (e.name.find('\xFF') != std::string::npos) {
                    fails = true;  // 0xFF separates the archive's levels
                    continue;
                }
                if (!m) Note(childRel, true, false);
                Walk(childAbs, childRel);
                continue;
            }
            bool left = false;
            for (const std::string& ext : excluded) {
                // "<nothing>" also takes a name without a dot, as the archiver takes it.
                left = left || Matches("*." + ext, e.name) ||
                       (platform::AsciiLower(ext) == "<nothing>" && e.name.find('.') == std::string::npos);
            }
            if (left) continue;
            // Links are stored as links; files of any size are stored.
            if (!st.isRegular && !st.isSymlink) {
                fails = true;
                continue;
            }
            if (!m) {
                Note(childRel, false, false);
            } else if (!m->isDirectory) {
                const std::int64_t t = st.lastWriteTime < 0 ? 0 : st.lastWriteTime > 0xFFFFFFFFll ? 0xFFFFFFFFll : st.lastWriteTime;
                if (!update || t > m->mtime || (t == m->mtime && t >= doubtFrom)) Note(childRel, false, true);
            }
        }
    }
};

}  // namespace

ArchivePlan PlanArchive(const std::string& sourceDir, const std::string& archivePath, bool update,
                        const std::vector<std::string>& excludedExts) {
    std::vector<LhaMember> members;
    std::string error;
    if (update && !ReadLhaMembers(archivePath, members, error))
        return ArchivePlan{"cannot read the archive " + EscapeLogName(archivePath) + ": " + error, true};
    // A later duplicate is kept as it is, as the archiver keeps it.
    std::map<std::string, const LhaMember*> old;
    for (const LhaMember& m : members) old.emplace(m.path, &m);
    std::int64_t doubtFrom = INT64_MAX;
    if (update && !platform::GetMadeTime(archivePath, doubtFrom)) doubtFrom = INT64_MAX;
    Planner planner{excludedExts, old, update, platform::FileStatus(), doubtFrom, std::string()};
    if (update) platform::GetFileStatus(archivePath, planner.archive);
    planner.Walk(sourceDir, "");
    // The archiver writes no archive of no members: it says so and fails.
    if (planner.text.empty() && members.empty())
        return ArchivePlan{"nothing to store: no member would be written", true};
    return ArchivePlan{planner.text.empty() ? "no member would be added or replaced" : planner.text,
                       planner.fails};
}
