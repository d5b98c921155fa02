#pragma once
// The file-system operations the backup engine relies on. Kinds are always read
// without following links: a symbolic link is never a directory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Outcome of an operation: ok, or the OS error (errno) for the caller to map.
struct FsResult {
    bool ok = true;
    int error = 0;

    static FsResult Success() { return {}; }
    static FsResult Failure(int err) { return {false, err == 0 ? -1 : err}; }
    explicit operator bool() const { return ok; }
};

struct Attributes {
    bool isDirectory = false;
    bool isSymlink = false;
    bool isRegular = false;
};

// Attributes of path itself (a link is not followed). Fails when the path
// does not exist or cannot be examined.
FsResult GetAttributes(const std::string& path, Attributes& out);
bool PathExists(const std::string& path);

// Creates one directory level; the parent must exist.
FsResult CreateDirectory(const std::string& path);

struct FileStatus {
    std::int64_t lastWriteTime = 0;  // whole seconds since the epoch
    std::uint64_t size = 0;
    bool isRegular = false;
    bool isSymlink = false;
};

// Status of path itself (a link's own time, as it is copied as a link).
FsResult GetFileStatus(const std::string& path, FileStatus& out);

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
    Step Next(DirEntry& out);
    void Close();

private:
    std::vector<DirEntry> entries_;
    std::size_t next_ = 0;
    bool brokeOff_ = false;
};

// Copies src to dst, overwriting dst, through a temporary file in dst's
// directory that is renamed over dst: a copy that fails half-way leaves the
// previous dst whole and no temporary file behind. Permission bits and the
// last-write time are kept; a symbolic link is copied as a link. Sockets,
// FIFOs and devices fail without blocking.
FsResult CopyFile(const std::string& src, const std::string& dst);

// A directory held open so that operations on its entries go by name and do
// not walk the whole path again for every file. A handle whose directory could
// not be opened still works, through the whole paths.
class DirHandle {
public:
    DirHandle() = default;
    ~DirHandle();
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    FsResult Open(const std::string& path);
    void Close();
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // GetFileStatus of path() + "/" + name.
    FsResult Status(const std::string& name, FileStatus& out) const;

private:
    std::string path_;
    int fd_ = -1;
};

// CopyFile of srcDir/srcName to dstDir/dstName. known, when given, is the
// source's status read just before, so its kind is not read again.
FsResult CopyFileAt(const DirHandle& srcDir, const std::string& srcName, const DirHandle& dstDir,
                    const std::string& dstName, const FileStatus* known = nullptr);

// Replaces path with bytes through the same write-beside-then-rename step,
// durably: a failure leaves the old file exactly as it was and no temporary
// file. A link is followed; an existing file keeps its mode and owner, a new
// one gets mode under the creation mask.
FsResult WriteFileAtomically(const std::string& path, const std::string& bytes,
                             unsigned mode = 0666);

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
    // Writes all bytes, unbuffered; fails on the first error.
    FsResult Write(const char* data, std::size_t size);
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
// false makes copies use named temporary files, as on a file system without
// unnamed ones; true (the default) restores the normal choice.
void SetUnnamedTempFiles(bool allowed);
}  // namespace testhooks

}  // namespace platform
