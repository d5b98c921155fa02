#include "engine/CopyBackup.h"

#include <algorithm>
#include <string>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "platform/FileSystem.h"

namespace {

const char* const kUnknown = "<UnKnown>";

// The text after the last '.', or "<Nothing>", lower-cased (ASCII only, so the
// bytes of multi-byte characters stay as they are).
std::string CopyExtension(const std::string& name) {
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string("<Nothing>") : name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace

int CopyBackup(const BackupJob& job, BackupLog& log) {
    if (job.makeDestDir == 1 && !platform::PathExists(job.destDir)) {
        if (!platform::CreateDirectory(job.destDir)) {
            log.WriteResult(job, "001", job.sourceDir, job.destDir, logmsg::kMakeDirFailed);
            return 0;
        }
    }

    platform::DirListing listing;
    if (!listing.Open(job.sourceDir)) {
        log.WriteResult(job, "002", job.sourceDir, job.destDir, logmsg::kListFailed);
        return 0;
    }

    int result = 1;
    std::string srcFile = kUnknown;
    std::string dstFile = kUnknown;
    // The two directories are held open while this level's files are handled,
    // and let go before descending, so a deep tree never runs out of handles.
    platform::DirHandle srcDir, dstDir;
    bool held = false;
    platform::DirEntry entry;
    platform::DirListing::Step step;
    while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry) {
        if (entry.isDirectory) {
            if (job.backupSubDirs == 1 && job.subDirDepth != 0 && entry.name != "." &&
                entry.name != "..") {
                if (held) {
                    srcDir.Close();
                    dstDir.Close();
                    held = false;
                }
                BackupJob sub = job;
                sub.sourceDir = job.sourceDir + "/" + entry.name;
                sub.destDir = job.destDir + "/" + entry.name;
                sub.subDirDepth = job.subDirDepth - 1;
                if (CopyBackup(sub, log) == 0) result = 0;
            }
            continue;
        }

        if (!held) {
            srcDir.Open(job.sourceDir);
            dstDir.Open(job.destDir);
            held = true;
        }
        srcFile = job.sourceDir + "/" + entry.name;
        dstFile = job.destDir + "/" + entry.name;

        const std::string ext = CopyExtension(entry.name);
        if (std::find(job.excludedExts.begin(), job.excludedExts.end(), ext) !=
            job.excludedExts.end()) {
            log.WriteResult(job, "003", srcFile, dstFile, logmsg::kExcludedExt);
            result = 0;
            continue;
        }

        platform::FileStatus srcStatus;
        if (!srcDir.Status(entry.name, srcStatus)) {
            log.WriteResult(job, "004", srcFile, dstFile, logmsg::kNoSourceStatus);
            result = 0;
            continue;
        }

        // Equal times count as newer: a second run over an unchanged tree
        // copies nothing, because the copy kept the source's time.
        platform::FileStatus dstStatus;
        if (job.compareFileTime == 1 && dstDir.Status(entry.name, dstStatus) &&
            dstStatus.lastWriteTime >= srcStatus.lastWriteTime) {
            log.WriteResult(job, "005", srcFile, dstFile, logmsg::kDestNewer);
            result = 0;
            continue;
        }

        if (platform::CopyFileAt(srcDir, entry.name, dstDir, entry.name, &srcStatus)) {
            log.WriteResult(job, "000", srcFile, dstFile, logmsg::kSuccess);
        } else {
            log.WriteResult(job, "006", srcFile, dstFile, logmsg::kCopyFailed);
            result = 0;
        }
    }
    listing.Close();

    if (step == platform::DirListing::Step::End) return result;
    log.WriteResult(job, "007", srcFile, dstFile, logmsg::kUnexpected);
    return 0;
}
