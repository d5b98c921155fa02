#include "engine/ArchivePlan.h"

#include <algorithm>

#include "engine/BackupLog.h"
#include "lha/CommandLine.h"
#include "lha/TreeWalker.h"
#include "lha/Update.h"

ArchivePlan PlanArchive(const std::string& commandLine) {
    lha::Command cmd;
    std::string why;
    if (!lha::ParseCommandLine(commandLine.c_str(), cmd, &why))
        return ArchivePlan{"Error: cannot read the command line: " + why, true};
    lha::Report report;
    lha::Plan plan;
    const int rc = lha::PlanCommand(cmd, report, plan);
    std::string text;
    auto note = [&](const char* what, const lha::PlannedMember& m) {
        if (!text.empty()) text += "\r\n";
        text += what;
        text += EscapeLogName(m.path);
        if (m.isDir) text += '/';
    };
    for (const lha::PlannedMember& m : plan.members) {
        if (m.action == lha::PlannedMember::Add) note("add: ", m);
        if (m.action == lha::PlannedMember::Replace) note("replace: ", m);
    }
    for (const lha::PlannedMember& m : plan.removed) note("remove: ", m);
    const bool written = rc == lha::kWritten || rc == lha::kIncomplete;
    if (text.empty() && written) text = "no member would be added or replaced";
    std::string lines = report.Text();
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    if (!lines.empty()) text += (text.empty() ? "" : "\r\n") + lines;
    return ArchivePlan{text, rc != lha::kWritten};
}

ArchiveTree::ArchiveTree(const std::string& sourceDir, const std::string& archivePath) {
    std::vector<lha::TreeEntry> entries;
    listed_ = lha::WalkSource(sourceDir, archivePath, entries);
    for (lha::TreeEntry& e : entries) {
        if (e.isDir)
            depth_ = std::max(depth_, static_cast<int>(std::count(e.path.begin(), e.path.end(), '/')) + 1);
        else
            files_.push_back(std::move(e.path));
    }
}

int ArchiveTree::Files(const std::string& commandLine) const {
    if (!listed_) return -1;
    lha::Command cmd;
    std::string why;
    if (!lha::ParseCommandLine(commandLine.c_str(), cmd, &why)) cmd.excludes.clear();
    int files = 0;
    for (const std::string& path : files_) {
        bool excluded = false;
        for (const std::string& p : cmd.excludes) excluded = excluded || lha::MatchesPattern(p, path);
        if (!excluded) ++files;
    }
    return files;
}
