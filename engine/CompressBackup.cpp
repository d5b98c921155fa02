#include "engine/CompressBackup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ArchivePlan.h"
#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/WindowHandle.h"

namespace {

using UnlhaFunction = int (*)(void* ownerWindow, const char* commandLine, char* report,
                              unsigned long reportSize);


void Show(platform::WindowHandle* window) {
    if (window) window->ShowNormal();
}

void Hide(platform::WindowHandle* window) {
    if (window) window->Hide();
}


}  // namespace

std::string CollapseBlankLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 4, "\r\n\r\n") == 0) {
            out += "\r\n";
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

int CompressBackup(const BackupJob& job, BackupLog& log) {
    platform::Library library;
    if (!library.Load("UnLha32")) {
        log.WriteResult(job, "008", "", "", logmsg::kLoadFailed);
        return 0;
    }
    auto unlha = reinterpret_cast<UnlhaFunction>(library.Symbol("Unlha"));
    if (!unlha) {
        log.WriteResult(job, "009", "", "", logmsg::kNoFunction);
        return 0;  // the library unloads with its object
    }

    const std::string archivePath = JobArchivePath(job);

    // The tree as the archiver will walk it: its depth gives the patterns, and
    // the files it then takes size the report.
    const std::vector<std::string> patterned = CommandLineExtensions(job);
    const ArchiveTree tree(job.sourceDir, archivePath, patterned);
    const int depth = tree.Depth();

    std::string command;
    platform::Attributes attributes;
    if (!platform::GetAttributes(archivePath, attributes)) {
        command = "a -d1 ";
    } else if (attributes.isDirectory) {
        log.WriteResult(job, "010", "", "", logmsg::kArchiveIsDir);
        return 0;
    } else {
        command = "f -d1 ";
    }

    // The archiver's command language keeps '\' as its separator: a trailing
    // '\' on the source means "the contents of this directory".
    command += '"';
    command += archivePath;
    command += "\" \"";
    command += job.sourceDir;
    command += "\\\" ";
    for (const std::string& ext : job.excludedExts) {
        // An extension that cannot be one pattern (say "txt -jx*", which would
        // add a switch excluding every top-level file) stays off the line; its
        // "011" line still names it.
        for (int level = 0; FitsOnTheCommandLine(ext) && level <= depth; ++level) {
            command += " -jx";
            for (int i = 0; i < level; ++i) command += "*\\";
            command += "*.";
            command += ext;
        }
        log.WriteResult(job, "011", "", "", std::string(logmsg::kExtPrefix) + EscapeLogName(ext) + logmsg::kExtSuffix);
    }

    // A double quote would end the quoted path early and let the rest of the
    // name read as switches of the archiver; a '/' in the archive's name (from
    // a settings file written elsewhere: the page refuses it) would put the
    // archive into another directory. Such a job is not run.
    if (archivePath.find('"') != std::string::npos ||
        job.sourceDir.find('"') != std::string::npos ||
        job.archiveName.find('/') != std::string::npos) {
        log.WriteResult(job, "013", "", "", logmsg::kRunFailed);
        return 0;
    }

    // A dry run stops short of the archiver: the LHA core runs the same
    // command up to the writing and names the members that would change.
    if (job.dryRun == 1) {
        const ArchivePlan plan = PlanArchive(command);
        log.WriteLine(job, plan.text);
        log.WriteResult(job, plan.fails ? "013" : "000", "", "", plan.fails ? logmsg::kRunFailed : logmsg::kSuccess);
        return plan.fails ? 0 : 1;
    }

    const int count = tree.Files();
    // 284 bytes per file and 290 more, at least 1024; counted in 64 bits so a
    // huge tree cannot wrap the size round to something small.
    unsigned long long wanted = 284ULL * static_cast<unsigned long long>(count < 0 ? 0 : count);
    unsigned long long size = count < 0 ? 0 : wanted + 290;
    if (size <= 1024) size = 1024;
    // Ten bytes the library is not told about: a library that writes its NUL
    // one past the end still stays inside the block.
    char* report = nullptr;
    if (size < static_cast<unsigned long long>(static_cast<std::size_t>(-1)) - 10)
        report = static_cast<char*>(std::calloc(static_cast<std::size_t>(size) + 10, 1));
    if (!report) {
        log.WriteResult(job, "012", "", "", logmsg::kNoMemory);
        return 0;
    }

    Hide(job.stopDialogWindow);
    int r = unlha(static_cast<void*>(job.stopDialogWindow), command.c_str(), report,
                  static_cast<unsigned long>(size));
    // Read back as a NUL-terminated text, but never past the size it was told.
    const void* nul = std::memchr(report, '\0', static_cast<std::size_t>(size));
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - report)
                                   : static_cast<std::size_t>(size);
    const std::string text(report, length);
    std::free(report);

    if (r == 0) {
        // What the archive holds now is what this backup wrote.
        platform::FileStatus archiveStatus;
        if (platform::GetFileStatus(archivePath, archiveStatus)) log.CountBytes(archiveStatus.size);
        Show(job.stopDialogWindow);
        library.Unload();
        log.WriteLine(job, CollapseBlankLines("-----> UnLha32 DLL Output\r\n" + text +
                                              "<----- UnLha32 DLL Output"));
        log.WriteResult(job, "000", "", "", logmsg::kSuccess);
        log.ArchiveWritten(archivePath);
        return 1;
    }
    log.WriteLine(job, CollapseBlankLines(text));
    log.WriteResult(job, "013", "", "", logmsg::kRunFailed);
    library.Unload();
    Show(job.stopDialogWindow);
    return 0;
}
