#pragma once
// The file-system operations the backup engine relies on. Kinds are always read
// without following links: a symbolic link is never a directory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FsResult.h"

namespace platform {

struct Attributes {
    bool isDirectory = false;
    bool isSymlink = false;
    bool isRegular = false;
};

// Attributes of path itself (a link is not followed). Fails when the path
// does not exist or cannot be examined.
FsResult GetAttributes(const std::string& path, Attributes& out);
bool PathExists(const std::string& path);
// Whether a typed path names an existing directory. Unlike the kinds above this
// follows a link, as the original platform's attribute test reports a linked
// directory as a directory.
bool IsExistingDirectory(const std::string& path);

// Creates one directory level; the parent must exist.
FsResult CreateDirectory(const std::string& path);

struct FileStatus {
    std::int64_t lastWriteTime = 0;   // whole seconds since the epoch
    std::int32_t lastWriteNanos = 0;  // and the nanoseconds within that second
    std::uint64_t size = 0;
    bool isRegular = false;
    bool isSymlink = false;
    bool isDirectory = false;
    // Which file it is: the same pair is the same file.
    std::uint64_t device = 0, inode = 0;
};

// Status of path itself (a link's own time, as it is copied as a link).
FsResult GetFileStatus(const std::string& path, FileStatus& out);

class DirHandle;

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};

// One directory's listing: ".", ".." and every entry, sorted by name in byte
// order. Next() tells the end of the listing from a listing that broke off.
class DirListing {
public:
    enum class Step { Entry, End, Error };

    DirListing() = default;
    DirListing(const DirListing&) = delete;
    DirListing& operator=(const DirListing&) = delete;

    // Reads the whole directory; fails when it cannot be opened.
    FsResult Open(const std::string& dir);
    // The same for a directory held open (see DirHandle).
    FsResult Open(const DirHandle& dir);
    Step Next(DirEntry& out);
    void Close();

private:
    std::vector<DirEntry> entries_;
    std::size_t next_ = 0;
    bool brokeOff_ = false;
};

// A directory held open. A walk goes from handle to handle: every level below
// a root is opened relative to its parent and never through a link, so a
// directory swapped for a link while the walk runs cannot lead it outside
// its tree, and every operation on an entry goes by name inside the handle.
// A handle that is not open fails every operation (EBADF).
class DirHandle {
public:
    enum class Use { Read, Write };  // list it / only make entries in it

    DirHandle() = default;
    ~DirHandle();
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // A root the user named: a link there is followed.
    FsResult Open(const std::string& path, Use use = Use::Write);
    // The directory name inside parent; fails with ELOOP for a link and
    // ENOTDIR for anything else that is not a directory.
    FsResult OpenChild(const DirHandle& parent, const std::string& name, Use use);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Status of the entry name (a link is not followed).
    FsResult Status(const std::string& name, FileStatus& out) const;
    // Creates the directory name (one level) inside this one.
    FsResult MakeDirectory(const std::string& name) const;
    // Whether MakeDirectory of a name not there yet would succeed, asked
    // without making it (a dry run).
    FsResult CheckMakeDirectory() const;
    // The unit in which this directory's file system keeps last-write times,
    // in nanoseconds (1 for most; 2 s for FAT).
    std::int64_t TimeUnitNanos() const;

private:
    std::string path_;
    int fd_ = -1;
    mutable std::int64_t timeUnit_ = 0;
};

// What the caller knows of a copy's destination name.
enum class Existing { Unknown, No, Yes };

// Copies srcDir/srcName to dstDir/dstName, overwriting it. A new file is
// written unnamed (O_TMPFILE) and linked in under its name when whole; one
// that replaces a previous copy is made beside it and renamed over it (see
// WriteBeside.h). Either way a copy that fails half-way, or is killed, leaves
// the previous copy whole and no temporary file (a kill at the rename itself
// leaves a temporary file that RemoveStaleTemporaries takes away). Permission
// bits and the last-write time (to the nanosecond) are kept, set on the new
// file's own descriptor; a symbolic link is copied as a link. Sockets, FIFOs
// and devices fail without blocking. known, when given, is the source's status
// read just before, so its kind is not read again. existing only picks the
// cheaper way; a wrong guess costs a call, never a file.
FsResult CopyFileAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle& dstDir,
                    const std::string& dstName, const FileStatus* known = nullptr,
                    Existing existing = Existing::Unknown);

// The failures of CopyFileAt that can be known without writing anything: a
// directory not open, a source that is not a regular file or a link, or that
// cannot be read, a destination directory that cannot be written, a directory
// in the destination's place. A null dstDir is a directory still to be made,
// so nothing in it stands in the way. Used by a dry run.
FsResult CheckCopyAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle* dstDir,
                     const std::string& dstName, const FileStatus& known);

// Whether CreateDirectory(path) of a path not there yet would succeed.
FsResult CheckCreateDirectory(const std::string& path);

// CopyFileAt between whole paths; the directories they name are opened as
// roots (links followed).
FsResult CopyFile(const std::string& src, const std::string& dst);

// Lets the process hold as many descriptors as its hard limit allows: a walk
// holds two for each level of a deep tree.
void AllowManyOpenFiles();

// Replaces path with bytes through the write-beside-then-rename step,
// durably: a failure leaves the old file exactly as it was and no temporary
// file. A link is followed; an existing file keeps its mode and owner, a new
// one gets mode under the creation mask.
FsResult WriteFileAtomically(const std::string& path, const std::string& bytes,
                             unsigned mode = 0666);

// The whole of a small file (a unit file, a state record); false when it
// cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// A file opened for appending and held exclusively (advisory lock) until it
// is closed, so two programs never interleave their lines.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Creates the file when missing, never truncates it. Fails for anything
    // but a regular file, and when another opener holds the lock past a
    // short wait.
    FsResult Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes all bytes, unbuffered; fails on the first error. written, when
    // given, is how many were written before it.
    FsResult Write(const char* data, std::size_t size, std::size_t* written = nullptr);
    FsResult Close();
    // Releases the handle without reporting anything.
    void Abort();

private:
    int fd_ = -1;
};

// Test hooks for faults that are hard to make for real.
namespace testhooks {
// The listing of dir (every listing when dir is empty) delivers its first
// entries entries and then breaks off. A negative count removes the fault.
void SetListingBreakOff(const std::string& dir, int entries);
void ClearListingBreakOff();
// Called with the directory's path once a listing has been read, before its
// first entry is delivered (a test can make a listed file vanish). Empty
// function removes it.
void SetAfterListingRead(std::function<void(const std::string& dir)> hook);
// Called inside a copy of 1 MiB or more, after the copy's file was made and
// before its data is written (a test can end the process there). Empty
// function removes it.
void SetDuringLargeCopy(std::function<void()> hook);
// The next AppendFile::Write of more than bytes writes only those and fails
// as a full disk does; once. Negative removes the fault.
void SetAppendFault(long long bytes);
// The same for every copy of a regular file, with its size.
void SetDuringCopy(std::function<void(std::uint64_t size)> hook);
}  // namespace testhooks

}  // namespace platform
