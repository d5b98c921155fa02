#include "engine/CopyBackup.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <optional>
#include <climits>
#include <set>
#include <thread>
#include <utility>

#include "EngineTestSupport.h"
#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CopyThreads.h"
#include "platform/FileSystem.h"
#include "platform/WriteBeside.h"

using namespace enginetest;

namespace {

class CopyBackupTest : public JobTest {
protected:
    void TearDown() override {
        platform::testhooks::ClearListingBreakOff();
        platform::testhooks::SetAfterListingRead(nullptr);
        JobTest::TearDown();
    }

    // Runs the copy backup into a fresh log and returns its result lines.
    int Run(std::vector<Result>* results = nullptr) {
        fs::remove(logPath);
        BackupLog log;
        EXPECT_EQ(log.OpenForAppend(logPath), 1);
        int r = CopyBackup(job, log);
        log.Close();
        if (results) *results = Results(logPath);
        return r;
    }
};

}  // namespace

TEST_F(CopyBackupTest, CopiesEveryFileWithOneLineEachInListingOrder) {
    WriteFile(src + "/b.txt", "bee");
    WriteFile(src + "/a.txt", "ay");
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, "000");
    EXPECT_EQ(r[0].path1, src + "/a.txt");
    EXPECT_EQ(r[0].path2, dst + "/a.txt");
    EXPECT_EQ(r[0].message, logmsg::kSuccess);
    EXPECT_EQ(r[1].path1, src + "/b.txt");
    EXPECT_EQ(ReadFile(dst + "/a.txt"), "ay");
    EXPECT_EQ(ReadFile(dst + "/b.txt"), "bee");
}

TEST_F(CopyBackupTest, EmptySourceWritesNothingAndSucceeds) {
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 1);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(ReadFile(logPath), "");
}

TEST_F(CopyBackupTest, DepthLimitsTheWalk) {
    WriteFile(src + "/a", "");
    WriteFile(src + "/d1/b", "");
    WriteFile(src + "/d1/d2/c", "");
    WriteFile(src + "/d1/d2/d3/d", "");
    struct Case {
        int subDirs, depth;
        std::vector<std::string> copied;
    } cases[] = {
        {0, 5, {"a"}},
        {1, 0, {"a"}},
        {1, 1, {"a", "d1/b"}},
        {1, 2, {"a", "d1/b", "d1/d2/c"}},
        {1, -1, {"a", "d1/b", "d1/d2/c", "d1/d2/d3/d"}},
        {1, INT_MIN, {"a", "d1/b", "d1/d2/c", "d1/d2/d3/d"}},  // a settings file can hold it
    };
    for (const Case& c : cases) {
        fs::remove_all(dst);
        job.makeDestDir = 1;
        job.backupSubDirs = c.subDirs;
        job.subDirDepth = c.depth;
        std::vector<Result> r;
        EXPECT_EQ(Run(&r), 1) << c.subDirs << "/" << c.depth;
        EXPECT_EQ(TreeFiles(dst), c.copied) << c.subDirs << "/" << c.depth;
        EXPECT_EQ(r.size(), c.copied.size()) << "passed-over directories get no line";
    }
}

TEST_F(CopyBackupTest, ExtensionRule) {
    struct Case {
        std::string file;
        std::vector<std::string> excluded;
        std::string code;
    } cases[] = {
        {"Report.TXT", {"txt"}, "003"},
        {"a.TxT", {"TXT"}, "000"},  // stored elements are lower case; compared exactly
        {"README", {"<nothing>"}, "003"},
        {"README", {}, "000"},
        {"README", {"readme"}, "000"},
        {"archive.tar.gz", {"gz"}, "003"},
        {"archive.tar.gz", {"tar"}, "000"},
        {"old.data/file", {"data"}, "000"},  // a dotted directory gives no extension
        {"old.data/file", {"<nothing>"}, "003"},
        {"note.", {""}, "003"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.Doc", {"bak", "doc"}, "003"},
    };
    for (const Case& c : cases) {
        fs::remove_all(src);
        fs::remove_all(dst);
        WriteFile(src + "/" + c.file, "x");
        fs::create_directories(fs::path(dst + "/" + c.file).parent_path());
        job.backupSubDirs = 1;
        job.subDirDepth = -1;
        job.excludedExts = c.excluded;
        std::vector<Result> r;
        int rc = Run(&r);
        ASSERT_EQ(r.size(), 1u) << c.file;
        EXPECT_EQ(r[0].code, c.code) << c.file;
        EXPECT_EQ(rc, c.code == "000" ? 1 : 0) << c.file;
        EXPECT_EQ(fs::exists(dst + "/" + c.file), c.code == "000") << c.file;
        if (c.code == "003") {
            EXPECT_EQ(r[0].message, logmsg::kExcludedExt);
        }
    }
}

TEST_F(CopyBackupTest, NewerFileRule) {
    WriteFile(src + "/a", "new a");
    WriteFile(src + "/b", "new b");
    SetMtime(src + "/a", 2000000000);
    SetMtime(src + "/b", 2000000000);
    job.compareFileTime = 1;
    ASSERT_EQ(Run(), 1);

    // Unchanged tree: the copy kept the times, and equal counts as newer.
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 2u);
    for (const Result& x : r) {
        EXPECT_EQ(x.code, "005");
        EXPECT_EQ(x.message, logmsg::kDestNewer);
    }

    // A destination later than the source stays; an older one is replaced.
    WriteFile(dst + "/a", "edited a");
    SetMtime(dst + "/a", 2000000100);
    WriteFile(dst + "/b", "stale b");
    SetMtime(dst + "/b", 1999999999);
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, "005");
    EXPECT_EQ(r[1].code, "000");
    EXPECT_EQ(ReadFile(dst + "/a"), "edited a");
    EXPECT_EQ(ReadFile(dst + "/b"), "new b");

    // Without the rule every file is copied again.
    job.compareFileTime = 0;
    EXPECT_EQ(Run(&r), 1);
    EXPECT_EQ(ReadFile(dst + "/a"), "new a");
}

TEST_F(CopyBackupTest, DestinationDirectories) {
    WriteFile(src + "/top", "");
    WriteFile(src + "/sub/x", "");
    WriteFile(src + "/sub/y", "");
    job.backupSubDirs = 1;
    job.subDirDepth = -1;

    // Missing destination subdirectory and no creation: its files fail.
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].code, "006");
    EXPECT_EQ(r[0].path1, src + "/sub/x");
    EXPECT_EQ(r[0].message, logmsg::kCopyFailed);
    EXPECT_EQ(r[1].code, "006");
    EXPECT_EQ(r[2].code, "000");

    // With creation each level is made just before its files.
    fs::remove_all(dst);
    job.makeDestDir = 1;
    EXPECT_EQ(Run(&r), 1);
    EXPECT_EQ(TreeFiles(dst), (std::vector<std::string>{"sub/x", "sub/y", "top"}));

    // A destination whose parent is missing: "001" and nothing else.
    job.destDir = dir / "no/such/dst";
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, "001");
    EXPECT_EQ(r[0].path1, src);
    EXPECT_EQ(r[0].path2, dir / "no/such/dst");
    EXPECT_EQ(r[0].message, logmsg::kMakeDirFailed);
}

TEST_F(CopyBackupTest, UnlistableSourceEndsOnlyThatLevel) {
    job.sourceDir = dir / "missing";
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, "002");
    EXPECT_EQ(r[0].path1, dir / "missing");
    EXPECT_EQ(r[0].path2, dst);
    EXPECT_EQ(r[0].message, logmsg::kListFailed);
}

TEST_F(CopyBackupTest, VanishedFileFailsItsStatusButTheExtensionRuleComesFirst) {
    WriteFile(src + "/gone.dat", "");
    WriteFile(src + "/gone.tmp", "");
    WriteFile(src + "/kept", "");
    job.excludedExts = {"tmp"};
    platform::testhooks::SetAfterListingRead([](const std::string& d) {
        fs::remove(d + "/gone.dat");
        fs::remove(d + "/gone.tmp");
    });
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].code, "004");
    EXPECT_EQ(r[0].path1, src + "/gone.dat");
    EXPECT_EQ(r[0].message, logmsg::kNoSourceStatus);
    EXPECT_EQ(r[1].code, "003");
    EXPECT_EQ(r[2].code, "000");
}

TEST_F(CopyBackupTest, ListingThatBreaksOffReportsTheLastFile) {
    WriteFile(src + "/a", "");
    WriteFile(src + "/b", "");
    struct Case {
        int entries;
        std::string path1, path2;
        std::size_t lines;
    } cases[] = {
        {2, "<UnKnown>", "<UnKnown>", 1},  // only "." and ".." came
        {3, src + "/a", dst + "/a", 2},
    };
    for (const Case& c : cases) {
        platform::testhooks::SetListingBreakOff(src, c.entries);
        std::vector<Result> r;
        EXPECT_EQ(Run(&r), 0);
        ASSERT_EQ(r.size(), c.lines);
        EXPECT_EQ(r.back().code, "007");
        EXPECT_EQ(r.back().path1, c.path1);
        EXPECT_EQ(r.back().path2, c.path2);
        EXPECT_EQ(r.back().message, logmsg::kUnexpected);
    }

    // A subdirectory that breaks off: the parent goes on with its next entry.
    WriteFile(src + "/m/x", "");
    job.backupSubDirs = 1;
    job.subDirDepth = 1;
    job.makeDestDir = 1;
    platform::testhooks::SetListingBreakOff(src + "/m", 2);
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].code, "000");
    EXPECT_EQ(r[1].code, "000");
    EXPECT_EQ(r[2].code, "007");
    EXPECT_EQ(r[2].path1, "<UnKnown>");
}

TEST_F(CopyBackupTest, LinksAreCopiedAsLinksAndALoopEndsTheWalk) {
    WriteFile(src + "/sub/f", "f");
    fs::create_directory_symlink("..", src + "/sub/up");
    fs::create_symlink("f", src + "/sub/flink");
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 1);
    EXPECT_EQ(r.size(), 3u);
    EXPECT_TRUE(fs::is_symlink(dst + "/sub/up"));
    EXPECT_EQ(fs::read_symlink(dst + "/sub/up"), "..");
    EXPECT_EQ(fs::read_symlink(dst + "/sub/flink"), "f");
}

TEST_F(CopyBackupTest, FifoFailsWithoutHanging) {
    ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0644), 0);
    WriteFile(src + "/z", "");
    alarm(20);
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    alarm(0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, "006");
    EXPECT_EQ(r[0].path1, src + "/pipe");
    EXPECT_EQ(r[1].code, "000");
}

TEST_F(CopyBackupTest, FullDiskKeepsThePreviousCopyWhole) {
    std::string small = dir / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string previous(64 * 1024, 'P');
    WriteFile(small + "/big", previous);
    WriteFile(src + "/big", std::string(1024 * 1024, 'N'));
    job.destDir = small;
    std::vector<Result> r;
    int rc = Run(&r);
    std::string after = ReadFile(small + "/big");
    auto names = TreeFiles(small);
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, "006");
    EXPECT_EQ(after, previous);
    EXPECT_EQ(names, (std::vector<std::string>{"big"}));
}

// A directory with many files has its statuses read ahead on a helper thread;
// every file must still get the outcome of its own statuses, in listing order.
TEST_F(CopyBackupTest, ManyFilesReRunGivesEachFileItsOwnOutcome) {
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", i);
        WriteFile(src + "/" + name, name);
        SetMtime(src + "/" + name, 2000000000);
    }
    WriteFile(src + "/sub/inner", "");
    job.compareFileTime = 1;
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    ASSERT_EQ(Run(), 1);

    // f05 changed at the source, f06 lost at the destination, f07 vanishes
    // after the listing, f08 edited at the destination later.
    SetMtime(src + "/f05", 2000000050);
    fs::remove(dst + "/f06");
    SetMtime(dst + "/f08", 2000000100);
    platform::testhooks::SetAfterListingRead([&](const std::string& d) {
        if (d == src) fs::remove(src + "/f07");
    });
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 0);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(n + 1));
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", i);
        const char* want = i == 5 || i == 6 ? "000" : i == 7 ? "004" : "005";
        EXPECT_EQ(r[i].code, want) << name;
        EXPECT_EQ(r[i].path1, src + "/" + name);
    }
    EXPECT_EQ(r[n].code, "005");
    EXPECT_EQ(r[n].path1, src + "/sub/inner");
    EXPECT_EQ(ReadFile(dst + "/f06"), "f06");
}

// A destination directory that is a link is never written through, with or
// without directory creation: that level fails "001" and the place it points
// to stays as it was. The same name as a source link is copied as a link.
TEST_F(CopyBackupTest, DestinationLinkWhereADirectoryIsNeededFailsThatLevelOnly) {
    WriteFile(src + "/sub/f", "f");
    WriteFile(src + "/sub/deeper/g", "g");
    WriteFile(src + "/z", "z");
    const std::string outside = dir / "outside";
    fs::create_directory(outside);
    WriteFile(outside + "/f", "theirs");
    fs::create_directory_symlink(outside, dst + "/sub");
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    for (int make : {0, 1}) {
        job.makeDestDir = make;
        std::vector<Result> r;
        EXPECT_EQ(Run(&r), 0) << make;
        ASSERT_EQ(r.size(), 2u) << make;
        EXPECT_EQ(r[0].code, "001");
        EXPECT_EQ(r[0].path1, src + "/sub");
        EXPECT_EQ(r[0].path2, dst + "/sub");
        EXPECT_EQ(r[1].code, "000");
        EXPECT_EQ(TreeFiles(outside), (std::vector<std::string>{"f"}));
        EXPECT_EQ(ReadFile(outside + "/f"), "theirs");
        EXPECT_TRUE(fs::is_symlink(dst + "/sub")) << "the link itself stays";
    }
}

// A helper thread swaps directories of both trees for links to places outside
// them while runs go on. Whatever the timing, nothing from outside the source
// lands in the backup and nothing outside the destination is written.
TEST_F(CopyBackupTest, DirectoriesSwappedForLinksDuringTheWalkNeverLeadOutside) {
    const std::string outSrc = dir / "outside-src", outDst = dir / "outside-dst";
    fs::create_directory(outSrc);
    fs::create_directory(outDst);
    for (int i = 0; i < 20; ++i) WriteFile(outSrc + "/secret" + std::to_string(i), "secret");
    const int dirs = 6;
    for (int d = 0; d < dirs; ++d)
        for (int f = 0; f < 30; ++f)
            WriteFile(src + "/d" + std::to_string(d) + "/f" + std::to_string(f), "data");
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    job.compareFileTime = 1;
    ASSERT_EQ(Run(), 1);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        unsigned n = 0;
        while (!stop.load()) {
            const std::string name = "/d" + std::to_string(n++ % dirs);
            for (const auto& [root, target] : {std::pair{src, outSrc}, std::pair{dst, outDst}}) {
                std::error_code ec;
                fs::rename(root + name, root + name + ".real", ec);
                if (ec) continue;
                fs::create_directory_symlink(target, root + name, ec);
                std::this_thread::yield();
                fs::remove(root + name, ec);
                fs::rename(root + name + ".real", root + name, ec);
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Fresh source times, so every round copies again.
        for (int d = 0; d < dirs; ++d)
            SetMtime(src + "/d" + std::to_string(d) + "/f0", 2000000000 + round);
        Run();
    }
    stop = true;
    swapper.join();

    EXPECT_TRUE(fs::is_empty(outDst)) << "nothing is written outside the destination";
    EXPECT_EQ(TreeFiles(outSrc).size(), 20u);
    for (const std::string& f : TreeFiles(dst))
        EXPECT_EQ(f.find("secret"), std::string::npos) << f << " came from outside the source";
}

// A rewrite within the second of the last copy is copied; an unchanged file,
// and a destination that keeps only whole seconds, still count as newer.
TEST_F(CopyBackupTest, TimesCompareAtTheFinestPrecisionBothFilesCarry) {
    job.compareFileTime = 1;
    const time_t s = 2000000000;
    struct Case {
        long srcNanos;        // the source after its copy was made at (s, 100)
        time_t dstSec;        // the destination then set to this time
        long dstNanos;
        const char* code;
    } cases[] = {
        {100, s, 100, "005"},  // unchanged
        {900, s, 100, "000"},  // rewritten in the same second
        {900, s, 950, "005"},  // the destination edited later still
        {500, s, 0, "005"},    // a destination without fractions: whole seconds
        {500, s - 1, 0, "000"},
    };
    for (const Case& c : cases) {
        WriteFile(src + "/f", "v");
        SetMtimeNanos(src + "/f", s, 100);
        fs::remove(dst + "/f");
        ASSERT_EQ(Run(), 1);
        SetMtimeNanos(src + "/f", s, c.srcNanos);
        SetMtimeNanos(dst + "/f", c.dstSec, c.dstNanos);
        std::vector<Result> r;
        Run(&r);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].code, c.code) << c.srcNanos << " against " << c.dstSec << "." << c.dstNanos;
    }
}

// Each level of a deep tree holds its two directories open while below it.
TEST_F(CopyBackupTest, DeepTreeIsCopiedWhole) {
    std::string rel;
    for (int level = 0; level < 300; ++level) rel += "/l";
    fs::create_directories(src + rel);
    WriteFile(src + rel + "/leaf", "leaf");
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(ReadFile(dst + rel + "/leaf"), "leaf");
}

// A destination inside its own source is not backed up into itself: without
// this every run nests one more copy of the backup (bk/bk/bk/...) until the
// walk runs out of handles.
TEST_F(CopyBackupTest, ADestinationInsideItsSourceIsLeftOutOfTheWalk) {
    WriteFile(src + "/a.txt", "ay");
    WriteFile(src + "/sub/b.txt", "bee");
    job.destDir = src + "/sub/bk";
    job.compareFileTime = 1;
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    for (int run = 0; run < 2; ++run) {
        std::vector<Result> r;
        EXPECT_EQ(Run(&r), run == 0 ? 1 : 0) << "run " << run;  // the second run: "005"
        ASSERT_EQ(r.size(), 2u) << "run " << run;
        for (const Result& line : r) EXPECT_EQ(line.path1.find("/bk/"), std::string::npos) << line.path1;
    }
    EXPECT_EQ(ReadFile(src + "/sub/bk/a.txt"), "ay");
    EXPECT_EQ(ReadFile(src + "/sub/bk/sub/b.txt"), "bee");
    EXPECT_FALSE(fs::exists(src + "/sub/bk/sub/bk"));
}

// Copies on eight threads give the log a run on one thread writes, byte for
// byte, with every kind of line, and the same tree and result.
TEST_F(CopyBackupTest, EightThreadsWriteTheLogOfOneByteForByte) {
    struct Outcome {
        std::string log;
        std::vector<std::string> tree;
        int first, second;
    };
    auto runWith = [&](int threads) {
        fs::remove_all(src);
        fs::remove_all(dst);
        fs::create_directory(dst);
        for (int d = 0; d < 12; ++d)
            for (int f = 0; f < 45; ++f) {
                const std::string p = src + "/d" + std::to_string(d) + "/f" + std::to_string(f) +
                                      (f % 9 == 0 ? ".tmp" : ".dat");
                WriteFile(p, std::string(static_cast<std::size_t>(f * 37), 'x'));
                SetMtime(p, 2000000000);
            }
        WriteFile(src + "/d3/inner/x", "x");
        // Directories large enough for the threads past eight, which take
        // only batches of many files.
        for (int d = 0; d < 4; ++d)
            for (int f = 0; f < 150; ++f) WriteFile(src + "/big" + std::to_string(d) + "/f" + std::to_string(f), "b");
        // Names the log escapes or encodes, in the directory part and in the
        // file's own: a backslash, controls, code page 932 bytes whose second
        // byte is 0x5C (not UTF-8), a line separator.
        for (const char* p : {"/ソ表/f\\b", "/raw\x95\x5C/f\x01", "/plain/\xe2\x80\xa8sep", "/ta\tb/c"}) {
            WriteFile(src + p, "n");
            SetMtime(src + p, 2000000000);
        }
        mkfifo((src + "/d4/pipe").c_str(), 0644);
        fs::create_directory_symlink(dir / "nowhere", dst + "/d5");
        WriteFile(src + "/top", "top");
        job.backupSubDirs = 1;
        job.subDirDepth = -1;
        job.makeDestDir = 1;
        job.excludedExts = {"tmp"};
        job.compareFileTime = 1;
        platform::testhooks::SetListingBreakOff(src + "/d7", 20);
        // Read ahead on the pool: the hook may run on any thread.
        const std::string vanishing = src + "/d9/f5.dat";
        platform::testhooks::SetAfterListingRead([vanishing](const std::string& d) {
            if (d + "/f5.dat" == vanishing) fs::remove(vanishing);
        });
        testhooks::SetCopyThreads(threads);
        Outcome o;
        fs::remove(logPath);
        BackupLog log;
        EXPECT_EQ(log.OpenForAppend(logPath), 1);
        o.first = CopyBackup(job, log);
        // A second run: most files "005", a few changed at the source.
        for (int d = 0; d < 12; d += 2) SetMtime(src + "/d" + std::to_string(d) + "/f1.dat", 2000000500);
        o.second = CopyBackup(job, log);
        log.Close();
        testhooks::SetCopyThreads(0);
        o.log = ReadFile(logPath);
        o.tree = TreeFiles(dst);
        return o;
    };
    const Outcome one = runWith(1);
    const Outcome eight = runWith(8);
    const Outcome sixteen = runWith(16);
    EXPECT_TRUE(sixteen.log == one.log) << "the logs differ on sixteen threads";
    EXPECT_EQ(sixteen.tree, one.tree);
    // Lines that make their own paths, as those of a huge directory do.
    testhooks::SetLevelTextLimit(0);
    const Outcome eachLine = runWith(8);
    testhooks::SetLevelTextLimit(-1);
    EXPECT_TRUE(eachLine.log == one.log) << "the logs differ when each line makes its paths";
    EXPECT_EQ(one.first, 0);
    EXPECT_EQ(one.second, 0);
    EXPECT_EQ(eight.first, one.first);
    EXPECT_EQ(eight.second, one.second);
    EXPECT_EQ(eight.tree, one.tree);
    EXPECT_GT(one.log.size(), 50000u);
    EXPECT_TRUE(eight.log == one.log) << "the logs differ";
    for (const char* code : {"000\t", "001\t", "003\t", "004\t", "005\t", "006\t", "007\t"})
        EXPECT_NE(one.log.find(std::string("\n") + code), std::string::npos) << code;
}

namespace {

// Names of our temporary form anywhere under root.
std::vector<std::string> Temporaries(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& f : TreeFiles(root)) {
        long pid = 0;
        if (platform::IsTemporaryName(fs::path(f).filename().string(), pid)) out.push_back(f);
    }
    return out;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

struct TmpfsMount {
    std::string path;
    bool mounted = false;
    explicit TmpfsMount(std::string p) : path(std::move(p)) {
        fs::create_directories(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~TmpfsMount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

}  // namespace

// The ways a file reaches its destination, on one thread and on the pool: a
// new file is linked in under its name with no rename, a replaced one is
// renamed over its previous copy, and no way leaves a temporary file or a
// part of a file behind.
TEST_F(CopyBackupTest, EveryWayOfACopyLeavesTheOldOrTheWholeNewFile) {
    struct Case {
        const char* name;
        std::function<void()> setUp;  // after the source holds "new" in f
        int compare;
        const char* code;
        std::optional<std::string> after;  // dst/f afterwards, nullopt: absent
        int renames;
        bool fullDisk = false;
    };
    const std::string large(2 * 1024 * 1024, 'L');
    const std::string previous(64 * 1024, 'P');
    auto old = [&](const std::string& text) {
        return [&, text] {
            WriteFile(job.destDir + "/f", text);
            SetMtime(job.destDir + "/f", 1000000000);
        };
    };
    const Case cases[] = {
        {"new file, directory made by the run", [&] { job.destDir = dst + "/made"; }, 1, "000", "new", 0},
        {"new file, times compared", [] {}, 1, "000", "new", 0},
        {"new file, times not compared", [] {}, 0, "000", "new", 0},
        {"replaced file, times compared", old("old"), 1, "000", "new", 1},
        {"replaced file, times not compared", old("old"), 0, "000", "new", 1},
        {"replaced large file", [&] { old("old")(), WriteFile(src + "/f", large); }, 1, "000", large, 1},
        {"new file that vanished", [&] {
             platform::testhooks::SetAfterListingRead([this](const std::string& d) {
                 if (d == src) fs::remove(src + "/f");
             });
         }, 1, "004", std::nullopt, 0},
        {"replaced file that vanished", [&] {
             old("old")();
             platform::testhooks::SetAfterListingRead([this](const std::string& d) {
                 if (d == src) fs::remove(src + "/f");
             });
         }, 1, "004", "old", 0},
        {"new file, full disk", [&] { WriteFile(src + "/f", large); }, 1, "006", std::nullopt, 0, true},
        {"replaced file, full disk", [&] { old(previous)(), WriteFile(src + "/f", large); }, 1, "006", previous, 0, true},
    };
    std::atomic<int> renames{0};
    platform::testhooks::SetBeforeRename([&] { ++renames; });
    for (int threads : {1, 8}) {
        testhooks::SetCopyThreads(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            fs::remove_all(src);
            fs::remove_all(dst);
            fs::create_directory(src);
            fs::create_directory(dst);
            job.destDir = dst;
            job.makeDestDir = 1;
            job.compareFileTime = c.compare;
            std::optional<TmpfsMount> small;
            if (c.fullDisk) {
                small.emplace(dst + "/small");
                if (!small->mounted) continue;  // mounting a tmpfs is not permitted here
                job.destDir = small->path;
            }
            WriteFile(src + "/f", "new");
            c.setUp();
            renames = 0;
            std::vector<Result> r;
            Run(&r);
            platform::testhooks::SetAfterListingRead(nullptr);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].code, c.code);
            const std::string f = job.destDir + "/f";
            if (c.after)
                EXPECT_TRUE(ReadFile(f) == *c.after) << "the destination holds something else";
            else
                EXPECT_FALSE(fs::exists(f));
            EXPECT_EQ(renames.load(), c.renames);
            EXPECT_EQ(Temporaries(dst), std::vector<std::string>{});
        }
    }
    platform::testhooks::SetBeforeRename(nullptr);
    testhooks::SetCopyThreads(0);
}

// Runs killed with kill -9 in the middle of small and large copies, new and
// replacing, at many points: every destination file is its old or its new
// copy throughout, and one clean run afterwards leaves no temporary file.
TEST_F(CopyBackupTest, KilledRunsLeaveTheOldOrTheNewCopyAndTheNextRunCleansUp) {
    const std::string bigOld(1536 * 1024, 'o'), bigNew(2 * 1024 * 1024, 'n');
    std::vector<std::string> names;
    for (const char* d : {"a", "b"}) {
        for (int i = 0; i < 4; ++i) names.push_back(std::string(d) + "/s" + std::to_string(i));
        names.push_back(std::string(d) + "/big");
    }
    auto oldOf = [&](const std::string& n) { return n.find("big") != std::string::npos ? bigOld : "old " + n; };
    auto newOf = [&](const std::string& n) { return n.find("big") != std::string::npos ? bigNew : "new " + n; };
    for (const std::string& n : names) {
        WriteFile(src + "/" + n, newOf(n));
        SetMtime(src + "/" + n, 2000000000);
    }
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    job.logEnabled = 0;

    enum class At { Data, Rename };
    struct Kill {
        At at;
        int nth;       // the nth copy (or rename) of the run dies
        int compare;
        bool fresh;    // the destination starts empty (new files) or old
    };
    const Kill kills[] = {
        {At::Data, 1, 1, false}, {At::Data, 5, 1, false}, {At::Rename, 1, 1, false},
        {At::Rename, 4, 1, false}, {At::Data, 3, 0, false}, {At::Rename, 2, 0, false},
        {At::Data, 2, 1, true}, {At::Data, 5, 1, true}, {At::Rename, 5, 1, false},
    };
    bool leftSome = false;
    for (const Kill& k : kills) {
        SCOPED_TRACE(std::to_string(&k - kills));
        if (k.fresh) fs::remove_all(dst);
        for (const std::string& n : names) {
            if (k.fresh) break;
            WriteFile(dst + "/" + n, oldOf(n));
            SetMtime(dst + "/" + n, 1000000000);
        }
        job.compareFileTime = k.compare;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static std::atomic<int> count{0};
            const int nth = k.nth;
            if (k.at == At::Data)
                platform::testhooks::SetDuringCopy([nth](std::uint64_t) {
                    if (++count == nth) raise(SIGKILL);
                });
            else
                platform::testhooks::SetBeforeRename([nth] {
                    if (++count == nth) raise(SIGKILL);
                });
            testhooks::SetCopyThreads(8);
            BackupLog log;
            (void)CopyBackup(job, log);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the run was killed";
        for (const std::string& n : names) {
            const std::string p = dst + "/" + n;
            if (k.fresh && !fs::exists(p)) continue;
            const std::string now = ReadFile(p);
            EXPECT_TRUE(now == oldOf(n) || now == newOf(n)) << n << " is neither copy";
        }
        leftSome = leftSome || !Temporaries(dst).empty();
        bool marked = false;
        for (const auto& e : fs::directory_iterator(dst)) marked = marked || platform::IsRunMarkerName(e.path().filename().string());
        EXPECT_TRUE(marked) << "a killed run leaves its mark for the next one";
    }
    EXPECT_TRUE(leftSome) << "a kill at a rename leaves a temporary file for the next run";

    job.compareFileTime = 0;
    testhooks::SetCopyThreads(8);
    std::vector<Result> r;
    job.logEnabled = 1;
    EXPECT_EQ(Run(&r), 1);
    testhooks::SetCopyThreads(0);
    EXPECT_EQ(Temporaries(dst), std::vector<std::string>{});
    for (const std::string& n : names) EXPECT_TRUE(ReadFile(dst + "/" + n) == newOf(n)) << n;
    EXPECT_EQ(TreeFiles(dst).size(), names.size());
}

// Only what a killed run of ours left is removed: our name form, a process
// that is gone, a file no one holds locked, a name the source does not hold.
// A dry run removes nothing.
TEST_F(CopyBackupTest, StaleTemporaryFilesOfKilledRunsAreRemovedAndNothingElse) {
    const std::string gone = std::to_string(GonePid());
    const std::string stale = ".brennick-" + gone + "-1f.tmp", staleLink = ".brennick-" + gone + "-6f.tmp",
                      locked = ".brennick-" + gone + "-2f.tmp", alive = ".brennick-1-3f.tmp",
                      users = ".brennick-" + gone + "-4f.tmp", otherForm = ".brennick-" + gone + "-5F.tmp",
                      self = ".brennick-" + std::to_string(getpid()) + "-7f.tmp";
    WriteFile(src + "/sub/" + users, "the user's own");
    WriteFile(src + "/sub/f", "f");
    for (const std::string& d : {dst, dst + "/sub"})
        for (const std::string& n : {stale, locked, alive, otherForm, self}) WriteFile(d + "/" + n, "left");
    fs::create_symlink("nowhere", dst + "/sub/" + staleLink);
    const int holder = open((dst + "/sub/" + locked).c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // The killed run's mark at the root, which sends the next run through the
    // whole tree; a running one's, held, stays.
    const std::string killedMark = ".brennick-" + gone + "-0.run", runningMark = ".brennick-1-0.run";
    WriteFile(dst + "/" + killedMark, "");
    WriteFile(dst + "/" + runningMark, "");
    const int running = open((dst + "/" + runningMark).c_str(), O_RDONLY);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.compareFileTime = 1;

    const std::vector<std::string> before = TreeFiles(dst);
    job.dryRun = 1;
    job.logEnabled = 0;
    Run();
    EXPECT_EQ(TreeFiles(dst), before) << "a dry run changes nothing";

    job.dryRun = 0;
    job.logEnabled = 1;
    testhooks::SetCopyThreads(8);
    std::vector<Result> r;
    EXPECT_EQ(Run(&r), 1);
    testhooks::SetCopyThreads(0);
    close(holder);
    close(running);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path1, src + "/sub/" + users);
    EXPECT_EQ(r[0].code, "000");
    std::vector<std::string> want = {"sub/f", "sub/" + users, runningMark};
    for (const std::string& d : {std::string(), std::string("sub/")})
        for (const std::string& n : {locked, alive, otherForm, self})
            if (n != locked || !d.empty()) want.push_back(d + n);
    std::sort(want.begin(), want.end());
    std::vector<std::string> kept = TreeFiles(dst);
    EXPECT_EQ(kept, want);
    EXPECT_EQ(ReadFile(dst + "/sub/" + users), "the user's own");
}

// The pool has as many threads as the affinity mask has processors, up to
// eight: under one processor every copy is made on the walk's own thread.
TEST_F(CopyBackupTest, ThreadsAreCountedFromTheAffinityMask) {
    testhooks::SetCopyThreads(0);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{all};
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    auto narrow = [&](std::size_t n) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
        return sched_setaffinity(0, sizeof set, &set) == 0;
    };
    ASSERT_TRUE(narrow(1));
    EXPECT_EQ(CopyThreadCount(), 1);
    for (int i = 0; i < 20; ++i) WriteFile(src + "/f" + std::to_string(i), "x");
    std::atomic<int> elsewhere{0};
    const std::thread::id walker = std::this_thread::get_id();
    platform::testhooks::SetDuringCopy([&](std::uint64_t) {
        if (std::this_thread::get_id() != walker) ++elsewhere;
    });
    EXPECT_EQ(Run(), 1);
    platform::testhooks::SetDuringCopy(nullptr);
    EXPECT_EQ(elsewhere.load(), 0) << "one processor: no pool";
    if (cpus.size() >= 3) {
        ASSERT_TRUE(narrow(3));
        EXPECT_EQ(CopyThreadCount(), 3);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(CopyThreadCount(), std::min<int>(static_cast<int>(cpus.size()), 64));
}
