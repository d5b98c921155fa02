#pragma once
// What the archiver would do to an archive, worked out without it, for a dry
// run of a compressed backup: the members it would add and those it would
// replace, by the archiver's own rules (the whole tree; directories are
// members; files left out by the extensions' patterns; links stored as links;
// other non-regular files not stored; an update replaces a member
// only when its file is newer, in whole seconds).

#include <string>
#include <vector>

struct ArchivePlan {
    // One line per member, "add: PATH" or "replace: PATH" (a directory with
    // a trailing '/'), names in the log's escaped form, lines joined by CR LF.
    std::string text;
    // The archiver would report a failure: a file it must leave out (not a
    // regular file or a link), a directory it cannot read, an archive it
    // cannot read, or nothing to store at all.
    bool fails = false;
};

// update: the archive exists and is brought up to date. excludedExts are the
// extensions that went on the command line.
ArchivePlan PlanArchive(const std::string& sourceDir, const std::string& archivePath, bool update,
                        const std::vector<std::string>& excludedExts);
