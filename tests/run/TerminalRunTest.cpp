// The verify pass of a run from a terminal: a copy changed between the copy
// and its read-back (through the test hook) is reported with both paths and
// fails the run, which is what makes the headless run exit 1.

#include "run/TerminalRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <memory>
#include <vector>

#include "run/CopyVerifier.h"
#include "settings/AppSettings.h"
#include "settings/EntryRegistry.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Sets up one entry over three files and a link, so a plain run makes four copies and reads four
// back. Run gathers the error lines in errors without clearing them, and beforeVerify stays empty
// unless a test sets it.
class TerminalRunTest : public ::testing::Test {
protected:
    TerminalRunTest() {
        WriteFile(src + "/a.txt", "first file");
        WriteFile(src + "/sub/b.txt", "second file");
        WriteFile(src + "/sub/c.txt", "third file");
        fs::create_symlink("c.txt", src + "/sub/link");  // copied as a link, read back as one
        auto entry = std::make_unique<BackupEntry>();
        entry->Base_BkupFromDir = src;
        entry->Base_BkupToDir = dst;
        entry->Base_MkDir = 1;
        entry->Base_BkupSubDir = 1;
        // A depth of -1 sets no limit, which the test with the very deep tree relies on.
        entry->Base_SubDirDepth = -1;
        entries.RegisterEntry(EntryRegistry::EntryKey(1), std::move(entry));
    }

    RunTallies Run() {
        const std::vector<EntryRow> rows{EntryRow{src, dst, true}};
        TerminalRunOptions options;
        options.verify = true;
        // The hook is copied into the options at each Run, so a test must set beforeVerify before
        // it calls Run.
        options.beforeVerify = beforeVerify;
        TerminalOutput output;
        output.out = [](const std::string&) {};
        output.err = [this](const std::string& line) { errors.push_back(line); };
        output.progress = [](const std::string&) {};
        return RunFromTerminal(entries, settings, rows, RunTake::All, stop, options, output);
    }

    testsupport::TempDir dir{"brennick-verify"};
    // Built from dir, which therefore has to be declared above them: members are initialised in
    // the order of their declaration, and the constructor body already writes below src.
    const std::string src = dir / "src", dst = dir / "dst";
    EntryRegistry entries;
    AppSettings settings;
    std::atomic<int> stop{0};
    std::vector<std::string> errors;
    std::function<void()> beforeVerify;  // a copy changed after the job
};

TEST_F(TerminalRunTest, VerifyReadsBackEveryCopy) {
    RunTallies t = Run();
    EXPECT_FALSE(t.Failed());
    EXPECT_EQ(t.readBack, 4u);
    EXPECT_EQ(t.differing, 0u);
    EXPECT_TRUE(errors.empty());
    t.seconds = 0;
    // The 36 bytes are 10 + 11 + 10 for the three files and 5 for the link, whose content is its
    // target text "c.txt".
    EXPECT_EQ(SummaryLine(t),
              "entries run 1, files copied 4, up to date 0, excluded 0, failed 0, bytes copied 36, "
              "time taken 0.00 s, verified 4, differing 0");
}

// Levels made and removed through directory handles, since their paths reach
// beyond what one path can name.
void MakeChain(const std::string& top, int levels, const std::string& leafText) {
    // The top directory must exist. Each further level is made and opened relative to the handle
    // of the one above, so no call gets a long path. A failed ASSERT leaves this helper alone; the
    // calling test goes on.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "dddd", 0755), 0);
        const int next = openat(fd, "dddd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Closed as soon as the next level is open, and before the check, so handles do not pile
        // up over hundreds of levels.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int f = openat(fd, "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, leafText.data(), leafText.size()), static_cast<ssize_t>(leafText.size()));
    close(f);
    close(fd);
}

// Empties a directory from the bottom up and then removes it. A handle stays open at each level
// during the recursion, so the process's limit on open files bounds the depth it can manage.
void RemoveTreeAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* d = fdopendir(fd);
        // Names are gathered before anything is removed, because POSIX leaves open what readdir
        // returns for entries that change while the directory is being read.
        std::vector<std::pair<std::string, bool>> entries;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") entries.emplace_back(n, e->d_type == DT_DIR);
        }
        for (const auto& [n, isDir] : entries) {
            if (isDir)
                RemoveTreeAt(dirfd(d), n.c_str());
            else
                unlinkat(dirfd(d), n.c_str(), 0);
        }
        // Closes fd as well, which fdopendir took over; a separate close would be one too many.
        closedir(d);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// The walk copies through directory handles, so a tree deeper than a path
// can name is backed up; its read-back must reach the copies too.
TEST_F(TerminalRunTest, VerifyReadsBackCopiesDeeperThanAPathReaches) {
    // Where PATH_MAX is 4096 this gives 819 + 10 = 829 levels, whose names alone take 4145 bytes,
    // past the limit even before src is put in front.
    const int levels = PATH_MAX / 5 + 10;  // "dddd/" a level
    MakeChain(src, levels, "at the bottom");
    RunTallies t = Run();
    // The four copies of the fixture's tree and leaf.txt at the bottom.
    EXPECT_EQ(t.lines.Of(0), 5u) << "the deep file is copied";
    EXPECT_EQ(t.readBack, 5u);
    EXPECT_EQ(t.differing, 0u);
    // The streamed message is evaluated only if the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(t.Failed());
    // The deep chains are taken down through handles in both trees, so that the temporary
    // directory has no over-long paths left to remove.
    for (const std::string& top : {src, dst}) {
        const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        RemoveTreeAt(fd, "dddd");
        close(fd);
    }
}

TEST_F(TerminalRunTest, ACopyChangedBeforeItsReadBackFailsTheRun) {
    struct Case {
        const char* name;
        std::function<void(const std::string& copy)> change;
        const char* why;
        const char* name2 = "b.txt";
    };
    const std::vector<Case> cases = {
        {"one byte changed, size and time kept",
         [](const std::string& copy) {
             // "second fiLe" has the 11 bytes of the original and the old time is put back, so
             // nothing but reading the content can show the change.
             const auto time = fs::last_write_time(copy);
             WriteFile(copy, "second fiLe");
             fs::last_write_time(copy, time);
         },
         " differ"},
        {"cut short", [](const std::string& copy) { fs::resize_file(copy, 3); }, " differ"},
        {"gone", [](const std::string& copy) { fs::remove(copy); }, " cannot be read back"},
        {"a link pointed elsewhere",
         [](const std::string& copy) {
             // The old link has to go first, as create_symlink does not replace an existing name.
             // The new target "b.txt" is as long as "c.txt", so the targets themselves must be
             // compared.
             fs::remove(copy);
             fs::create_symlink("b.txt", copy);
         },
         " differ", "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case an empty destination, so the change made by the case before it cannot be
        // left over.
        fs::remove_all(dst);
        errors.clear();
        const std::string copy = dst + "/sub/" + c.name2;
        // Holds references to this turn's copy and case. The member outlives them, but the next
        // turn sets it again before Run calls it.
        beforeVerify = [&] { c.change(copy); };
        const RunTallies t = Run();
        EXPECT_TRUE(t.Failed()) << "the headless run exits 1";
        EXPECT_EQ(t.lines.Failed(), 0u) << "the log's lines stay as the copy wrote them";
        EXPECT_EQ(t.readBack, 4u);
        EXPECT_EQ(t.differing, 1u);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "brennick: verify: " + src + "/sub/" + c.name2 + " and " + copy + c.why);
        // The differing copy is added to the failed count of the summary, although the tallied log
        // lines hold no failure.
        EXPECT_NE(SummaryLine(t).find("failed 1, "), std::string::npos) << SummaryLine(t);
    }
}

}  // namespace
