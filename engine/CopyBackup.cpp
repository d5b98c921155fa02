#include "engine/CopyBackup.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/FileExtension.h"
#include "engine/StatusPrefetch.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"

namespace {

const char* const kUnknown = "<UnKnown>";

// Below this many files a helper thread costs more than it saves.
const std::size_t kPrefetchMin = 16;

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

    std::vector<platform::DirEntry> entries;
    platform::DirEntry entry;
    platform::DirListing::Step step;
    while ((step = listing.Next(entry)) == platform::DirListing::Step::Entry)
        entries.push_back(std::move(entry));
    listing.Close();

    // A re-run over an unchanged tree is all status reads; a helper thread
    // reads them ahead while this one writes the log.
    std::unique_ptr<StatusPrefetch> prefetch;
    if (job.compareFileTime == 1) {
        std::vector<std::string> files;
        for (const platform::DirEntry& e : entries)
            if (!e.isDirectory) files.push_back(e.name);
        if (files.size() >= kPrefetchMin) {
            prefetch = std::make_unique<StatusPrefetch>(job.sourceDir, job.destDir, std::move(files));
            if (!prefetch->Running()) prefetch.reset();
        }
    }

    int result = 1;
    std::string srcFile = kUnknown;
    std::string dstFile = kUnknown;
    // The two directories are held open while this level's files are handled,
    // and let go before descending, so a deep tree never runs out of handles.
    platform::DirHandle srcDir, dstDir;
    bool held = false;
    std::size_t fileIndex = 0;
    for (const platform::DirEntry& e : entries) {
        if (e.isDirectory) {
            if (job.backupSubDirs == 1 && job.subDirDepth != 0 && e.name != "." && e.name != "..") {
                if (held) {
                    srcDir.Close();
                    dstDir.Close();
                    held = false;
                }
                if (prefetch) prefetch->Finish();
                BackupJob sub = job;
                sub.sourceDir = job.sourceDir + "/" + e.name;
                sub.destDir = job.destDir + "/" + e.name;
                // A negative depth sets no limit; the lowest one stays where
                // it is rather than overflow.
                sub.subDirDepth = job.subDirDepth == INT_MIN ? INT_MIN : job.subDirDepth - 1;
                if (CopyBackup(sub, log) == 0) result = 0;
            }
            continue;
        }

        const StatusPrefetch::Entry* known = prefetch ? &prefetch->Wait(fileIndex) : nullptr;
        ++fileIndex;
        if (!held) {
            srcDir.Open(job.sourceDir);
            dstDir.Open(job.destDir);
            held = true;
        }
        srcFile = job.sourceDir + "/" + e.name;
        dstFile = job.destDir + "/" + e.name;

        const std::string ext = platform::AsciiLower(FileExtension(e.name));
        if (std::find(job.excludedExts.begin(), job.excludedExts.end(), ext) !=
            job.excludedExts.end()) {
            log.WriteResult(job, "003", srcFile, dstFile, logmsg::kExcludedExt);
            result = 0;
            continue;
        }

        platform::FileStatus srcStatus;
        const bool srcOk = known ? known->srcOk : static_cast<bool>(srcDir.Status(e.name, srcStatus));
        if (known) srcStatus = known->src;
        if (!srcOk) {
            log.WriteResult(job, "004", srcFile, dstFile, logmsg::kNoSourceStatus);
            result = 0;
            continue;
        }

        // Equal times count as newer: a second run over an unchanged tree
        // copies nothing, because the copy kept the source's time.
        if (job.compareFileTime == 1) {
            platform::FileStatus dstStatus;
            const bool dstOk =
                known ? known->dstOk : static_cast<bool>(dstDir.Status(e.name, dstStatus));
            if (known) dstStatus = known->dst;
            if (dstOk && dstStatus.lastWriteTime >= srcStatus.lastWriteTime) {
                log.WriteResult(job, "005", srcFile, dstFile, logmsg::kDestNewer);
                result = 0;
                continue;
            }
        }

        if (platform::CopyFileAt(srcDir, e.name, dstDir, e.name, &srcStatus)) {
            log.CountBytes(srcStatus.size);
            log.WriteResult(job, "000", srcFile, dstFile, logmsg::kSuccess);
        } else {
            log.WriteResult(job, "006", srcFile, dstFile, logmsg::kCopyFailed);
            result = 0;
        }
    }

    if (step == platform::DirListing::Step::End) return result;
    log.WriteResult(job, "007", srcFile, dstFile, logmsg::kUnexpected);
    return 0;
}
