// A dry run of the copy backup against the real run that follows it, over
// the walk's harder paths: both are watched line by line and must agree, and
// the dry run must leave the destination as it found it.

#include <gtest/gtest.h>

#include <functional>

#include "EngineTestSupport.h"
#include "engine/RunBackupJob.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"

namespace enginetest {
namespace {

// Both callbacks append to the one vector, so text lines and result lines keep their order
// relative to each other, and comparing two vectors compares that order too. A result is flattened
// with its code first, as in "013|path1|path2|message"; lastCode in the compressed test relies on
// that shape.
class Lines : public LogWatcher {
public:
    void Line(const std::string& text) override { all.push_back(text); }
    void Result(const std::string& code, const std::string& path1, const std::string& path2,
                const std::string& message) override {
        all.push_back(code + "|" + path1 + "|" + path2 + "|" + message);
    }
    std::vector<std::string> all;
};

// Kind, size and time of everything under root.
std::vector<std::string> Snapshot(const std::string& root) {
    std::vector<std::string> out;
    // A missing root gives an empty list; without this check the iterator would throw, and the
    // first copy case does remove its destination.
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // lstat describes a link itself and not its target, so a link replaced by a directory
        // changes the mode recorded here.
        struct stat st {};
        lstat(it->path().c_str(), &st);
        // The time goes down to the nanosecond, so a file rewritten with the same size still
        // shows. A subdirectory's time moves when an entry is added or removed in it, so a file
        // created there and deleted again shows too.
        out.push_back(it->path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                      " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    }
    // Directory iteration has no fixed order; sorting lets two snapshots of an unchanged tree
    // compare equal.
    std::sort(out.begin(), out.end());
    return out;
}

// The job run dry, then for real, each with the lines it gave; the dry run
// must leave the destination as it found it.
struct DryAndReal {
    Lines dry, real;
    JobReport dryReport, realReport;
    int dryResult = 0, realResult = 0;
};

// The dry run has to come first: the real run fills the destination, and a dry run after it would
// decide against other files. The job is taken by value, so switching dryRun stays inside this
// function. The snapshot check is an EXPECT, so the real run still follows when it fails and the
// caller can compare both sets of lines.
void RunDryThenReal(BackupJob j, const std::string& dest, DryAndReal& out) {
    const auto before = Snapshot(dest);
    j.dryRun = 1;
    out.dryResult = RunBackupJob(j, out.dryReport, &out.dry);
    EXPECT_EQ(Snapshot(dest), before) << "the dry run changed the destination";
    j.dryRun = 0;
    out.realResult = RunBackupJob(j, out.realReport, &out.real);
}

class DryRunTest : public JobTest {};

TEST_F(DryRunTest, DecidesEveryPathAsTheRealRun) {
    struct Case {
        const char* name;
        // Called after the loop has created both folders and set its defaults, so a case can undo
        // either of them.
        std::function<void(const std::string& s, const std::string& d, BackupJob& jb)> setUp;
    };
    const std::vector<Case> cases = {
        {"a whole new tree, destination root missing",
         [](const std::string& s, const std::string& d, BackupJob& jb) {
             WriteFile(s + "/a.txt", "a");
             WriteFile(s + "/x/y/z/b.txt", "b");
             // The loop has just created this directory and it is still empty, which is why a
             // plain remove is enough.
             fs::remove(d);
             jb.makeDestDir = 1;
         }},
        {"missing subdirectory without makeDestDir: its files fail",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a.txt", "a");
             WriteFile(s + "/sub/b.txt", "b");
             WriteFile(s + "/sub/c.txt", "c");
             jb.makeDestDir = 0;
         }},
        {"depth 1: a sub-subdirectory is passed over",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/sub/b.txt", "b");
             WriteFile(s + "/sub/deeper/c.txt", "c");
             jb.makeDestDir = 1;
             jb.subDirDepth = 1;
         }},
        {"a link where a destination directory belongs",
         [](const std::string& s, const std::string& d, BackupJob& jb) {
             WriteFile(s + "/sub/b.txt", "b");
             fs::create_directory(d + "/elsewhere");
             // The target is relative and resolves inside the destination, so the link leads to a
             // real directory. A check that follows links would see a directory here, one that
             // does not would see a link.
             fs::create_directory_symlink("elsewhere", d + "/sub");
             jb.makeDestDir = 1;
         }},
        {"a file where a destination directory belongs",
         [](const std::string& s, const std::string& d, BackupJob& jb) {
             WriteFile(s + "/sub/b.txt", "b");
             WriteFile(d + "/sub", "a file");
             jb.makeDestDir = 1;
         }},
        {"a directory where a destination file belongs, links and a pipe in the source",
         [](const std::string& s, const std::string& d, BackupJob& jb) {
             WriteFile(s + "/a.txt", "a");
             fs::create_directory(d + "/a.txt");
             fs::create_symlink("a.txt", s + "/link");
             // Nothing ever opens the other end of this pipe, so a run that opened it for reading
             // in the ordinary blocking way would hang.
             mkfifo((s + "/pipe").c_str(), 0600);
             jb.compareFileTime = 0;
         }},
        {"newer and older destination files",
         [](const std::string& s, const std::string& d, BackupJob& jb) {
             WriteFile(s + "/old.txt", "source");
             WriteFile(d + "/old.txt", "backup");
             SetMtime(s + "/old.txt", 1000000000);
             // The two files differ by one second in opposite directions: old.txt is newer at the
             // destination, new.txt is newer in the source.
             SetMtime(d + "/old.txt", 1000000001);
             WriteFile(s + "/new.txt", "source");
             WriteFile(d + "/new.txt", "backup");
             SetMtime(s + "/new.txt", 1000000001);
             SetMtime(d + "/new.txt", 1000000000);
             jb.compareFileTime = 1;
             jb.excludedExts = {"<nothing>"};
             WriteFile(s + "/README", "no extension");
         }},
        {"a listing that breaks off",
         [](const std::string& s, const std::string&, BackupJob& jb) {
             WriteFile(s + "/a.txt", "a");
             WriteFile(s + "/b.txt", "b");
             WriteFile(s + "/c.txt", "c");
             platform::testhooks::SetListingBreakOff(s, 3);  // ".", "..", a.txt
             jb.makeDestDir = 1;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = dir / ("src" + std::to_string(n)), d = dir / ("dst" + std::to_string(n));
        ++n;
        fs::create_directories(s);
        fs::create_directories(d);
        BackupJob j = job;
        j.sourceDir = s;
        j.destDir = d;
        // The lines compared come through the watcher, so the log file is not needed.
        j.logEnabled = 0;
        j.backupSubDirs = 1;
        j.subDirDepth = -1;
        c.setUp(s, d, j);

        DryAndReal r;
        RunDryThenReal(j, d, r);
        // Cleared only after both runs, so that the dry and the real one meet the same broken
        // listing.
        platform::testhooks::ClearListingBreakOff();
        EXPECT_EQ(r.dry.all, r.real.all);
        EXPECT_EQ(r.dryResult, r.realResult);
        // The dry run writes nothing, yet it must count the bytes the real run goes on to copy.
        EXPECT_EQ(r.dryReport.tally.bytesCopied, r.realReport.tally.bytesCopied);
    }
}

// A compressed entry: the dry run asks the archiver's own checks, so a
// destination that is missing or cannot be written fails it as it fails the
// real run (it once said 000 and exit 0), and a file the archiver leaves out
// fails both.
TEST_F(DryRunTest, CompressedEntryDecidesAsTheRealRun) {
    const std::string library = std::string(REAL_UNLHA_DIR) + "/libUnLha32.so";
    // Skips before the library search is changed, so there is nothing to restore on this way out.
    if (!fs::exists(library)) GTEST_SKIP() << "libUnLha32.so is not built";
    platform::testhooks::SetLibrarySearch(REAL_UNLHA_DIR, false);
    // Root passes the permission check on a 0555 directory, so the expected code of that case
    // depends on who runs the test.
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const std::string& s, BackupJob& jb)> setUp;
        const char* code;  // of the last line, both runs
    };
    const std::vector<Case> cases = {
        {"a destination that is missing", [](const std::string&, BackupJob& jb) { jb.destDir += "/missing"; }, "013"},
        {"a destination that cannot be written (root may)",
         [](const std::string&, BackupJob& jb) { chmod(jb.destDir.c_str(), 0555); }, root ? "000" : "013"},
        {"a pipe the archiver leaves out",
         [](const std::string& s, BackupJob&) { mkfifo((s + "/pipe").c_str(), 0600); }, "013"},
        {"a tree it takes whole", [](const std::string&, BackupJob&) {}, "000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = dir / ("csrc" + std::to_string(n)), d = dir / ("cdst" + std::to_string(n));
        ++n;
        WriteFile(s + "/a.txt", "a");
        fs::create_directories(d);
        BackupJob j = job;
        j.sourceDir = s;
        j.destDir = d;
        j.logEnabled = 0;
        j.compress = 1;
        j.archiveName = "arc";
        c.setUp(s, j);

        DryAndReal r;
        RunDryThenReal(j, d, r);
        // Gives back the write permission one case takes away, so that entries in the directory
        // can be removed again; for the other cases it makes no difference.
        chmod(d.c_str(), 0755);
        EXPECT_EQ(r.dryResult, r.realResult);
        // Walks back from the end to the last line with '|' at index 3, passing over text lines:
        // "013|a|b|c" gives "013". The size test guards that index. With no such line the answer
        // is empty, which equals none of the expected codes.
        auto lastCode = [](const Lines& l) {
            for (auto it = l.all.rbegin(); it != l.all.rend(); ++it)
                if (it->size() > 3 && (*it)[3] == '|') return it->substr(0, 3);
            return std::string();
        };
        EXPECT_EQ(lastCode(r.dry), c.code);
        EXPECT_EQ(lastCode(r.real), c.code);
    }
    // The search setting outlives the test, so it is put back; the checks in the loop are EXPECTs,
    // so a failed one does not skip this.
    platform::testhooks::SetLibrarySearch("", true);
}

}  // namespace
}  // namespace enginetest
