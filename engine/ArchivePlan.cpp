#include "engine/ArchivePlan.h"

#include <algorithm>
#include <cstdio>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "lha/CommandLine.h"
#include "lha/TreeWalker.h"
#include "lha/Update.h"
#include "platform/Clock.h"

// An extension the command line can carry as one pattern: a blank or a '"'
// would end the switch and start another word, a control character has no
// place on a command line, and a leading '-' could read as a switch of its own.
bool FitsOnTheCommandLine(const std::string& ext) {
    if (!ext.empty() && ext.front() == '-') return false;
    for (unsigned char c : ext)
        if (c == ' ' || c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string JobArchivePath(const BackupJob& job) {
    std::string path = job.destDir + "/" + job.archiveName;
    if (job.autoArchiveName == 1) {
        platform::LocalTime t = platform::CurrentLocalTime();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        path += stamp;
    }
    path += ".lzh";
    return path;
}

std::vector<std::string> CommandLineExtensions(const BackupJob& job) {
    std::vector<std::string> out;
    for (const std::string& ext : job.excludedExts)
        if (FitsOnTheCommandLine(ext)) out.push_back(ext);
    return out;
}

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

ArchiveTree::ArchiveTree(const BackupJob& job, bool withBytes, const std::atomic<bool>* stop)
    : ArchiveTree(job.sourceDir, JobArchivePath(job), CommandLineExtensions(job), withBytes, stop) {}

ArchiveTree::ArchiveTree(const std::string& sourceDir, const std::string& archivePath,
                         const std::vector<std::string>& extensions, bool withBytes, const std::atomic<bool>* stop) {
    // The command carries "*.EXT" for every level down to the deepest, and a
    // '*' stays within its level: of those a file meets exactly the one of its
    // own level, which comes to "*.EXT" on its name.
    std::vector<std::string> patterns;
    for (const std::string& ext : extensions) patterns.push_back("*." + ext);
    int files = 0;
    const bool listed = lha::WalkSource(
        sourceDir, archivePath,
        [&](const lha::TreeEntry& e) {
            const std::size_t slash = e.path.rfind('/');
            if (e.isDir) {
                depth_ = std::max(depth_, static_cast<int>(std::count(e.path.begin(), e.path.end(), '/')) + 1);
                return;
            }
            const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
            for (const std::string& p : patterns)
                if (lha::MatchesPattern(p, name)) return;
            ++files;
            if (!e.isLink) bytes_ += static_cast<std::uint64_t>(e.st.size);
        },
        withBytes, stop);
    files_ = listed ? files : -1;
}
