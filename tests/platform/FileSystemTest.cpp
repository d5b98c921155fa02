/*
 * Exercises listing, attributes, copying, directory handles, replacing by rename and appending on
 * real files, each test in its own temporary directory. The tests check what a call returns and
 * also what it leaves behind: content, mode, time, and the sorted names in the directory, where a
 * forgotten temporary file would show. Failures come from real causes such as a FIFO, a full tmpfs
 * or a missing path, or from testhooks. Hooks, umask and alarm act on the whole process, so a test
 * that sets one in the parent also resets it.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/WriteBeside.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Hidden files are included and "." and ".." are not, so a leftover temporary file shows whatever
// its name. Sorting makes the result independent of the order on disk.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// names and dirs run in parallel, one item per entry; last tells whether the listing came to its
// end or broke off.
struct Listed {
    std::vector<std::string> names;
    std::vector<bool> dirs;
    DirListing::Step last;
};

Listed ListAll(const std::string& dir) {
    Listed out;
    DirListing listing;
    EXPECT_TRUE(listing.Open(dir));
    DirEntry e;
    // Anything but Entry stops the loop, so the entries read before an error are kept and the
    // caller can check both.
    while ((out.last = listing.Next(e)) == DirListing::Step::Entry) {
        out.names.push_back(e.name);
        out.dirs.push_back(e.isDirectory);
    }
    return out;
}

// Sets access and modification time alike, and on a link itself rather than its target.
void SetMtime(const std::string& path, time_t seconds, long nanos = 0) {
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(DirListing, SortedByteOrderWithDotEntriesAndKinds) {
    TempDir t;
    WriteFile(t / "b", "");
    WriteFile(t / "B", "");
    WriteFile(t / "a.txt", "");
    WriteFile(t / "\xE3\x81\x82", "");  // a Japanese name sorts after ASCII
    fs::create_directory(t / "sub");
    fs::create_directory_symlink(t / "sub", t / "link");

    Listed l = ListAll(t.path());
    EXPECT_EQ(l.last, DirListing::Step::End);
    // Order by byte value: '.' is 0x2E, 'B' 0x42, 'a' 0x61, and the Japanese name starts with
    // 0xE3. A sort by locale or without case would put "a.txt" before "B".
    std::vector<std::string> expected = {".", "..", "B", "a.txt", "b", "link", "sub", "\xE3\x81\x82"};
    EXPECT_EQ(l.names, expected);
    std::vector<bool> dirs = {true, true, false, false, false, false, true, false};
    EXPECT_EQ(l.dirs, dirs) << "a link to a directory is not a directory";
}

TEST(DirListing, MissingDirectoryCannotBeOpenedAndBreakOffIsAnError) {
    TempDir t;
    DirListing listing;
    FsResult r = listing.Open(t / "missing");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, ENOENT);

    WriteFile(t / "a", "");
    WriteFile(t / "b", "");
    // The count includes the dot entries: after 3 the listing has given ".", ".." and "a", and "b"
    // is never reached. The caller must see Error and not End, or it would take the short list for
    // the whole directory.
    testhooks::SetListingBreakOff(t.path(), 3);
    Listed l = ListAll(t.path());
    testhooks::ClearListingBreakOff();
    EXPECT_EQ(l.names, (std::vector<std::string>{".", "..", "a"}));
    EXPECT_EQ(l.last, DirListing::Step::Error);

    // Other directories are not touched by a fault aimed at one.
    testhooks::SetListingBreakOff(t / "elsewhere", 0);
    EXPECT_EQ(ListAll(t.path()).last, DirListing::Step::End);
    testhooks::ClearListingBreakOff();
}

TEST(FileSystem, AttributesStatusAndDirectoryCreation) {
    TempDir t;
    Attributes a;
    EXPECT_FALSE(GetAttributes(t / "none", a));
    EXPECT_FALSE(PathExists(t / "none"));
    ASSERT_TRUE(GetAttributes(t.path(), a));
    EXPECT_TRUE(a.isDirectory);
    fs::create_directory_symlink(t.path(), t / "dirlink");
    ASSERT_TRUE(GetAttributes(t / "dirlink", a));
    // The link is described, not the directory it points to.
    EXPECT_FALSE(a.isDirectory);
    EXPECT_TRUE(a.isSymlink);
    fs::create_symlink(t / "nowhere", t / "dangling");
    // The link itself exists although its target does not, so the name counts as taken.
    EXPECT_TRUE(PathExists(t / "dangling"));

    WriteFile(t / "f", "12345");
    // One nanosecond below the next second: rounding would give 1000000001.
    SetMtime(t / "f", 1000000000, 999999999);
    FileStatus st;
    ASSERT_TRUE(GetFileStatus(t / "f", st));
    EXPECT_EQ(st.lastWriteTime, 1000000000) << "whole seconds, never rounded up";
    EXPECT_EQ(st.size, 5u);
    EXPECT_FALSE(GetFileStatus(t / "none", st));

    EXPECT_TRUE(CreateDirectory(t / "one"));
    EXPECT_TRUE(fs::is_directory(t / "one"));
    EXPECT_FALSE(CreateDirectory(t / "two/three")) << "only one level is created";
    EXPECT_FALSE(fs::exists(t / "two"));
    // A directory that already exists is a failure too, so success means that this call made it.
    EXPECT_FALSE(CreateDirectory(t / "one"));
}

TEST(CopyFile, KeepsContentModeAndTimeAndReplacesTheDestination) {
    TempDir t;
    // The odd 17 bytes make the last block a partial one, whatever power of two is used as block
    // size.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // i * 7 repeats every 256 bytes; the shifted part adds one more per 4096 bytes, so
    // neighbouring 4 KiB blocks differ and a repeated or swapped one is noticed.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 12));
    WriteFile(t / "src", big);
    chmod((t / "src").c_str(), 0640);
    SetMtime(t / "src", 1234567890, 500);
    WriteFile(t / "dst", "old content");
    // Differs from the source's 0640, so the check below shows that the mode comes from the source
    // and not from the replaced file.
    chmod((t / "dst").c_str(), 0600);

    ASSERT_TRUE(CopyFile(t / "src", t / "dst"));
    EXPECT_EQ(ReadFile(t / "dst"), big);
    struct stat st;
    ASSERT_EQ(stat((t / "dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500) << "the time is kept to the nanosecond";
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"dst", "src"})) << "no temporary file left";

    WriteFile(t / "empty", "");
    ASSERT_TRUE(CopyFile(t / "empty", t / "empty2"));
    EXPECT_EQ(ReadFile(t / "empty2"), "");
}

TEST(CopyFile, SymlinksAreCopiedAsLinksNeverFollowed) {
    TempDir t;
    WriteFile(t / "target", "secret");
    fs::create_symlink("target", t / "link");
    fs::create_symlink("/nonexistent/x", t / "dangling");
    WriteFile(t / "out", "previous");

    ASSERT_TRUE(CopyFile(t / "link", t / "out"));
    EXPECT_TRUE(fs::is_symlink(t / "out"));
    // The link text is compared as it was written; a relative target must not be turned into a
    // full path.
    EXPECT_EQ(fs::read_symlink(t / "out"), "target");
    ASSERT_TRUE(CopyFile(t / "dangling", t / "out2"));
    EXPECT_EQ(fs::read_symlink(t / "out2"), "/nonexistent/x");

    // A link at the destination is replaced, not written through.
    fs::create_symlink("target", t / "dstlink");
    WriteFile(t / "plain", "plain");
    ASSERT_TRUE(CopyFile(t / "plain", t / "dstlink"));
    EXPECT_FALSE(fs::is_symlink(t / "dstlink"));
    // Writing through the link would have put "plain" into this file.
    EXPECT_EQ(ReadFile(t / "target"), "secret");
}

TEST(CopyFile, SpecialFilesAndBadDestinationsFailWithoutLeftovers) {
    TempDir t;
    fs::create_directory(t / "in");
    fs::create_directory(t / "out");
    ASSERT_EQ(mkfifo((t / "in/fifo").c_str(), 0644), 0);
    alarm(20);  // a copy that blocks on the FIFO would hang the suite
    EXPECT_FALSE(CopyFile(t / "in/fifo", t / "out/fifo"));
    // A read from /dev/null ends at once, so a copy that did not look at the kind would succeed
    // with an empty file.
    EXPECT_FALSE(CopyFile("/dev/null", t / "out/null"));
    // Cancels the pending alarm, which would otherwise kill a later test.
    alarm(0);

    WriteFile(t / "in/f", "data");
    fs::create_directory(t / "out/isdir");
    EXPECT_FALSE(CopyFile(t / "in/f", t / "out/isdir"));
    EXPECT_FALSE(CopyFile(t / "in/f", t / "out/missing/f"));
    EXPECT_FALSE(CopyFile(t / "in/none", t / "out/none"));
    // Covers all five failures at once: neither a partial target nor a temporary file may remain
    // beside the directory.
    EXPECT_EQ(Names(t / "out"), (std::vector<std::string>{"isdir"}));
}

TEST(CopyFile, FullDiskHalfWayKeepsThePreviousDestinationWhole) {
    TempDir t;
    fs::create_directory(t / "small");
    if (mount("tmpfs", (t / "small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // Declared after the TempDir and so destroyed before it: the tmpfs is gone when the directory
    // is cleaned up, also when an assertion ends the test early.
    struct Unmount {
        std::string p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{t / "small"};

    // The old copy takes 100 of the 256 KiB, so a 1 MiB source runs out of space after part of it
    // is written. The old content can only survive if the new bytes go somewhere else first.
    const std::string previous(100 * 1024, 'P');
    WriteFile(t / "small/backup", previous);
    WriteFile(t / "source", std::string(1024 * 1024, 'N'));

    FsResult r = CopyFile(t / "source", t / "small/backup");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(ReadFile(t / "small/backup"), previous);
    EXPECT_EQ(Names(t / "small"), (std::vector<std::string>{"backup"}));
}

// A process killed in the middle of a large copy leaves the previous copy and
// nothing else: no half-written temporary file stays in the destination.
TEST(CopyFile, KilledHalfWayLeavesNoTemporaryFile) {
    TempDir t;
    WriteFile(t / "src", std::string(2 * 1024 * 1024, 'N'));
    WriteFile(t / "dst", "previous");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child only, so the parent's later copies are not affected. The size of the
        // source has to be large enough for the hook to run.
        testhooks::SetDuringLargeCopy([] { raise(SIGKILL); });
        (void)CopyFile(t / "src", t / "dst");
        // Leaves without running the parent's exit handlers or the remaining tests. If the hook
        // never fired, this normal exit makes the WIFSIGNALED check fail.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was cut short";
    EXPECT_EQ(ReadFile(t / "dst"), "previous");
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST(CopyFile, PermissionBitsSurviveTheCreationMaskAndClosedHandlesFail) {
    TempDir t;
    fs::create_directory(t / "in");
    fs::create_directory(t / "out");
    DirHandle in, out, missing;
    ASSERT_TRUE(in.Open(t / "in"));
    ASSERT_TRUE(out.Open(t / "out"));
    EXPECT_FALSE(missing.Open(t / "gone"));
    // With this mask a file created with 0777 ends up as 0755 and one with 0666 as 0644, so the
    // copy needs its mode set explicitly after creation.
    const mode_t old = umask(022);
    for (mode_t mode : {0644, 0600, 0777, 0666, 0444, 04755, 02750, 01777}) {
        // to_string prints decimal: mode 0644 gives "m420" and 0600 gives "m384", the names used
        // further down.
        const std::string name = "m" + std::to_string(mode);
        WriteFile(t / ("in/" + name), name);
        ASSERT_EQ(chmod((t / ("in/" + name)).c_str(), mode), 0);
        FileStatus known;
        ASSERT_TRUE(in.Status(name, known));
        EXPECT_TRUE(known.isRegular);
        ASSERT_TRUE(CopyFileAt(in, name, out, name, &known)) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(stat((t / ("out/" + name)).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFile(t / ("out/" + name)), name);
    }
    umask(old);

    // A file replaced by a link after its status was read is copied as the link.
    FileStatus stale;
    // This status still says regular file when the name has already become a link, so the copy may
    // not rely on it blindly.
    ASSERT_TRUE(in.Status("m420", stale));
    fs::remove(t / "in/m420");
    fs::create_symlink("m384", t / "in/m420");
    ASSERT_TRUE(CopyFileAt(in, "m420", out, "again", &stale));
    EXPECT_EQ(fs::read_symlink(t / "out/again"), "m384");

    // A handle whose directory could not be opened fails, even once the
    // directory exists: nothing goes by path.
    FileStatus st;
    EXPECT_FALSE(missing.Status("m420", st));
    EXPECT_FALSE(CopyFileAt(in, "m420", missing, "x"));
    fs::create_directory(t / "gone");
    // The source is valid and the directory exists by now, so the unopened handle is the only
    // cause left. Falling back to the path would have created gone/x.
    EXPECT_EQ(CopyFileAt(in, "m384", missing, "x").error, EBADF);
    EXPECT_FALSE(fs::exists(t / "gone/x"));
}

TEST(DirHandle, ChildrenAreOpenedInsideTheParentAndNeverThroughALink) {
    TempDir t;
    fs::create_directories(t / "root/sub");
    fs::create_directories(t / "outside");
    WriteFile(t / "root/file", "");
    fs::create_directory_symlink(t / "outside", t / "root/link");
    fs::create_directory_symlink(t / "root", t / "rootlink");

    DirHandle root;
    ASSERT_TRUE(root.Open(t / "rootlink", DirHandle::Use::Read)) << "a root may be a link";
    for (DirHandle::Use use : {DirHandle::Use::Read, DirHandle::Use::Write}) {
        DirHandle child;
        EXPECT_TRUE(child.OpenChild(root, "sub", use));
        // The path is the parent's as it was given plus the name; the root link is not resolved in
        // it.
        EXPECT_EQ(child.path(), t / "rootlink/sub");
        EXPECT_EQ(child.OpenChild(root, "link", use).error, ELOOP);
        EXPECT_EQ(child.OpenChild(root, "file", use).error, ENOTDIR);
        EXPECT_EQ(child.OpenChild(root, "none", use).error, ENOENT);
        // child was open on "sub" before the failing calls, so a failed OpenChild also gives up
        // the directory held earlier.
        EXPECT_FALSE(child.IsOpen());
    }
    EXPECT_TRUE(root.MakeDirectory("made"));
    EXPECT_TRUE(fs::is_directory(t / "root/made"));
    EXPECT_EQ(root.MakeDirectory("made").error, EEXIST);
    // Expects a file system below the temporary directory that keeps times to the nanosecond.
    EXPECT_EQ(root.TimeUnitNanos(), 1);
}

TEST(WriteBesideThenRename, TheTargetIsTheOldOrTheWholeNewEntryAndNoTemporaryStays) {
    TempDir t;
    WriteFile(t / "target", "old");
    DirHandle dir;
    ASSERT_TRUE(dir.Open(t.path()));
    // Builds a callback that returns 0 or an errno value. It creates the file before it returns
    // failWith, so a reported failure always leaves a temporary file for the function under test
    // to remove. O_EXCL turns a name already taken into EEXIST.
    auto writer = [](const std::string& text, int failWith) {
        return [text, failWith](int dfd, const char* tmp) {
            int fd = openat(dfd, tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) return errno;
            (void)!write(fd, text.data(), text.size());
            close(fd);
            return failWith;
        };
    };
    FsResult r = WriteBesideThenRename(dir.fd(), "target", writer("half", ENOSPC));
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(ReadFile(t / "target"), "old");
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"target"}));

    // A taken temporary name is passed over for another one.
    int calls = 0;
    ASSERT_TRUE(WriteBesideThenRename(dir.fd(), "target", [&](int dfd, const char* tmp) {
        // The first call claims EEXIST without touching the disk; the second gets a name and
        // writes. Any other error, like ENOSPC above, is final.
        return ++calls == 1 ? EEXIST : writer("new", 0)(dfd, tmp);
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ReadFile(t / "target"), "new");
    // The rename itself failing (a directory in the way) leaves nothing behind.
    fs::create_directory(t / "dir");
    // Makes the directory non-empty, so no kind of replacement could take its place.
    WriteFile(t / "dir/inner", "");
    EXPECT_FALSE(WriteBesideThenRename(dir.fd(), "dir", writer("x", 0)));
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"dir", "target"}));
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesAsItWas) {
    TempDir t;
    WriteFile(t / "f", "before");
    chmod((t / "f").c_str(), 0640);
    fs::create_symlink("f", t / "link");
    // The link leads to "f", which has mode 0640; the 0600 passed here must not be applied to a
    // file that already exists.
    ASSERT_TRUE(WriteFileAtomically(t / "link", "after", 0600));
    EXPECT_EQ(ReadFile(t / "f"), "after");
    EXPECT_TRUE(fs::is_symlink(t / "link")) << "a link is followed and stays";
    struct stat st;
    ASSERT_EQ(stat((t / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
    EXPECT_FALSE(WriteFileAtomically(t / "missing/f", "x"));
    EXPECT_EQ(WriteFileAtomically(t.path(), "x").error, EISDIR);
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"f", "link"}));
}

TEST(AppendFile, AppendsNeverTruncatesAndIsHeldExclusively) {
    TempDir t;
    WriteFile(t / "log", "earlier\r\n");
    {
        AppendFile f;
        ASSERT_TRUE(f.Open(t / "log"));
        // Goes to the end of the existing text; the length is given, so no terminating zero is
        // written.
        EXPECT_TRUE(f.Write("new", 3));

        AppendFile other;
        // The first handle is still open here, which is what makes this fail. The refused object
        // must not count as open afterwards.
        FsResult r = other.Open(t / "log");
        EXPECT_FALSE(r) << "a second opener must not share the file";
        EXPECT_FALSE(other.IsOpen());
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ(ReadFile(t / "log"), "earlier\r\nnew");

    AppendFile created;
    ASSERT_TRUE(created.Open(t / "fresh"));
    created.Abort();
    // Abort gives up the handle but does not delete the file, even one that this Open created.
    EXPECT_TRUE(fs::exists(t / "fresh"));

    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0644), 0);
    // Opening a FIFO for writing waits for a reader unless told otherwise; the alarm ends the test
    // if Open blocks instead of failing.
    alarm(20);
    AppendFile fifo;
    EXPECT_FALSE(fifo.Open(t / "fifo"));
    alarm(0);
    AppendFile dir;
    EXPECT_FALSE(dir.Open(t.path()));
}
