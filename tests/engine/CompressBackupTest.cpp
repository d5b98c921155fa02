/*
 * Runs the compressed backup against a fake archiver library and checks the command line and
 * buffer size it is handed, the log lines, and the order of window and library events. Tests steer
 * the fake through environment variables. The fake and the window append to one record file, which
 * Events and LastCall read back after a run. Two tests also switch to the real archiver and skip
 * when it is not built.
 */
#include "engine/CompressBackup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "EngineTestSupport.h"
#include "engine/BackupJob.h"
#include "engine/BackupLog.h"
#include "engine/CountFiles.h"
#include "engine/LhaMembers.h"
#include "engine/RunBackupJob.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/WindowHandle.h"

using namespace enginetest;

namespace {

// Records hide and show into the same file the fake library records its call
// in, so the order of the three shows in one place.
class RecordingWindow : public platform::WindowHandle {
public:
    explicit RecordingWindow(std::string path) : path_(std::move(path)) {}
    // The temporary stream opens in append mode and closes at the end of the statement, so the
    // word is in the file before the next event is recorded.
    void Hide() override { std::ofstream(path_, std::ios::app) << "hide\n"; }
    void ShowNormal() override { std::ofstream(path_, std::ios::app) << "show\n"; }

private:
    std::string path_;
};

// One recorded call: the buffer size and the command line. Size 0 with an empty command means the
// record held no call.
struct Call {
    unsigned long size = 0;
    std::string command;
};

class CompressBackupTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        platform::testhooks::SetLibrarySearch(FAKE_UNLHA_DIR, false);
        record = dir / "record.txt";
        window = std::make_unique<RecordingWindow>(record);
        job.archiveName = "docs";
        job.compress = 1;
        // The job gets a bare pointer; the fixture keeps ownership, so the window must live as
        // long as the job may use it.
        job.stopDialogWindow = window.get();
        setenv("FAKE_UNLHA_RECORD", record.c_str(), 1);
        setenv("FAKE_UNLHA_REPORT", "", 1);
        // Result 0 with an empty report plays a successful run. Tests override these two variables
        // to play a report or a failure.
        setenv("FAKE_UNLHA_RESULT", "0", 1);
    }
    // The search path and the environment belong to the whole process, so whatever stayed set here
    // would reach later tests.
    void TearDown() override {
        platform::testhooks::SetLibrarySearch("", true);
        unsetenv("FAKE_UNLHA_RECORD");
        unsetenv("FAKE_UNLHA_REPORT");
        unsetenv("FAKE_UNLHA_RESULT");
        JobTest::TearDown();
    }

    // Both files go first because log and record are only ever appended to, and lines of an
    // earlier run would mix in. The destination is not cleared, so an archive lying there is still
    // present for the next run. The log is closed before returning, so the caller can read it at
    // once. Returns what CompressBackup gives: 1 for success, 0 for failure.
    int Run() {
        fs::remove(logPath);
        fs::remove(record);
        BackupLog log;
        EXPECT_EQ(log.OpenForAppend(logPath), 1);
        int r = CompressBackup(job, log);
        log.Close();
        return r;
    }

    // The events of the last run: "hide", "call", "show", "unload".
    std::vector<std::string> Events() {
        // Keeps the text before the first tab, so a "call" line loses its size and command. A line
        // without a tab is kept whole, as find then gives npos.
        std::vector<std::string> out;
        std::istringstream in(ReadFile(record));
        std::string line;
        while (std::getline(in, line)) out.push_back(line.substr(0, line.find('\t')));
        return out;
    }
    // Later "call" lines overwrite earlier ones, so the last one wins.
    Call LastCall() {
        Call c;
        std::istringstream in(ReadFile(record));
        std::string line;
        while (std::getline(in, line)) {
            auto f = Fields(line);
            if (f[0] == "call" && f.size() >= 3) {
                c.size = std::stoul(f[1]);
                // Cut from the raw line, not taken from f[2], so a tab inside the command would
                // survive. For "call", tab, "1024", tab the command starts at 4 + 4 + 2 = 10.
                c.command = line.substr(f[0].size() + f[1].size() + 2);
            }
        }
        return c;
    }

    std::string record;
    std::unique_ptr<RecordingWindow> window;
};

}  // namespace

// The depth of the tree decides how many patterns each extension gets: a/b/c.txt lies two
// directories down and gives three, files at the top level give one.
TEST_F(CompressBackupTest, CommandLineByteForByte) {
    struct Case {
        std::vector<std::string> tree;
        std::vector<std::string> excluded;
        std::string switches;
    } cases[] = {
        {{"a/b/c.txt"}, {"tmp"}, " -jx*.tmp -jx*\\*.tmp -jx*\\*\\*.tmp"},
        {{"x.txt", "y.bak"}, {"tmp", "bak"}, " -jx*.tmp -jx*.bak"},
        {{"a/b/c.txt"}, {}, ""},
        {{"README"}, {"<nothing>"}, " -jx*.<nothing>"},
    };
    for (const Case& c : cases) {
        // The tree is rebuilt for each case, since directories left from the one before would add
        // patterns.
        fs::remove_all(src);
        for (const std::string& f : c.tree) WriteFile(src + "/" + f, "x");
        job.excludedExts = c.excluded;
        EXPECT_EQ(Run(), 1);
        // The part before the switches ends in a space and each switch brings its own, hence two
        // spaces before the first one and a trailing space when there are none.
        EXPECT_EQ(LastCall().command,
                  "a -d1 \"" + dst + "/docs.lzh\" \"" + src + "\\\" " + c.switches);
        std::vector<Result> r = Results(logPath);
        // One "011" line for each extension, in list order, then the "000" line.
        ASSERT_EQ(r.size(), c.excluded.size() + 1);
        for (std::size_t i = 0; i < c.excluded.size(); ++i) {
            EXPECT_EQ(r[i].code, "011");
            EXPECT_EQ(r[i].path1, "");
            EXPECT_EQ(r[i].path2, "");
            EXPECT_EQ(r[i].message, "拡張子が " + c.excluded[i] +
                                        " のファイルは、拡張子判定によりバックアップされません。");
        }
        EXPECT_EQ(r.back().code, "000");
        EXPECT_EQ(r.back().message, logmsg::kSuccess);
    }
}

// "txt -jx*" once became a second switch that left every top-level file out
// of the archive. Such an extension stays off the command line; its "011"
// line still names it, escaped where it holds a control character.
TEST_F(CompressBackupTest, ExtensionsThatAreNoOnePatternStayOffTheCommandLine) {
    WriteFile(src + "/a.txt", "x");
    job.excludedExts = {"txt -jx*", "bak", "a\"b", "-r", "t\tb", "c\x7F", "ok-", ""};
    EXPECT_EQ(Run(), 1);
    // Of the eight extensions only "bak", "ok-" and the empty one become switches, the last as a
    // bare "-jx*.". The source has no subdirectories, so each gives a single pattern.
    EXPECT_EQ(LastCall().command,
              "a -d1 \"" + dst + "/docs.lzh\" \"" + src + "\\\" " + " -jx*.bak -jx*.ok- -jx*.");
    std::vector<Result> r = Results(logPath);
    const std::vector<std::string> named = {"txt -jx*", "bak", "a\"b", "-r", "t\\x09b", "c\\x7F", "ok-", ""};
    ASSERT_EQ(r.size(), named.size() + 1);
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(r[i].code, "011");
        EXPECT_EQ(r[i].message, "拡張子が " + named[i] + " のファイルは、拡張子判定によりバックアップされません。");
    }
}

TEST_F(CompressBackupTest, ArchiveNameAndVerb) {
    WriteFile(src + "/f", "x");
    job.autoArchiveName = 1;
    EXPECT_EQ(Run(), 1);
    // The name is followed by the fixed test time as year, month, day, hour, minute and second: 5
    // March 2001, 09:07:03 gives 20010305090703.
    const std::string expected = "a -d1 \"" + dst + "/docs20010305090703.lzh\" ";
    EXPECT_EQ(LastCall().command.substr(0, expected.size()), expected);

    job.autoArchiveName = 0;
    // A file already at the archive's path changes the verb from "a" to "f".
    WriteFile(dst + "/docs.lzh", "an earlier archive");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(LastCall().command.substr(0, 7), "f -d1 \"");
}

// Two files would give 284 * 2 + 290 = 858, yet the size stays at 1024; three give 1142 and the
// formula takes over. Each file sits in a directory of its own, so the count has to cover the
// whole tree.
TEST_F(CompressBackupTest, BufferSizeFollowsTheFileCount) {
    struct Case {
        int files;
        unsigned long size;
    } cases[] = {{0, 1024}, {1, 1024}, {2, 1024}, {3, 284 * 3 + 290}, {4, 284 * 4 + 290}};
    for (const Case& c : cases) {
        fs::remove_all(src);
        fs::create_directory(src);
        for (int i = 0; i < c.files; ++i) WriteFile(src + "/d" + std::to_string(i) + "/f.txt", "");
        WriteFile(src + "/skip.tmp", "");  // excluded: not counted
        job.excludedExts = {"tmp"};
        Run();
        EXPECT_EQ(LastCall().size, c.size) << c.files << " files";
    }
}

// The buffer is sized for the files the archiver then takes: its patterns
// ignore case and take <nothing> for a name without a dot, a link is stored,
// a pipe and a directory are no file of it.
TEST_F(CompressBackupTest, BufferCountsTheFilesTheArchiverTakes) {
    const std::string library = std::string(REAL_UNLHA_DIR) + "/libUnLha32.so";
    if (!fs::exists(library)) GTEST_SKIP() << "libUnLha32.so is not built";
    WriteFile(src + "/a.txt", "a");
    WriteFile(src + "/A.TMP", "left out");
    WriteFile(src + "/README", "left out");
    WriteFile(src + "/d1/x.tmp", "left out");
    WriteFile(src + "/d1/d2/y.txt", "y");
    WriteFile(src + "/d1/d2/z.Tmp", "left out");
    fs::create_directories(src + "/e");
    fs::create_symlink("a.txt", src + "/link.lnk");
    ASSERT_EQ(mkfifo((src + "/pipe.fifo").c_str(), 0600), 0);
    job.excludedExts = {"tmp", "<nothing>"};
    Run();
    // The three are a.txt, d1/d2/y.txt and link.lnk. The "tmp" files drop out in any case of
    // letters, README through <nothing>.
    EXPECT_EQ(LastCall().size, 284u * 3 + 290);

    platform::testhooks::SetLibrarySearch(REAL_UNLHA_DIR, false);
    // The result is 0 because of the pipe, but an archive is still written, and its members that
    // are not directories must match the count used for the buffer.
    EXPECT_EQ(Run(), 0) << "the pipe is left out";
    std::vector<LhaMember> members;
    std::string error;
    ASSERT_TRUE(ReadLhaMembers(dst + "/docs.lzh", members, error)) << error;
    int files = 0;
    for (const LhaMember& m : members) files += m.isDirectory ? 0 : 1;
    EXPECT_EQ(files, 3);
}

// The three counted are a.TMP, README and d1/d2/c; only b.tmp matches an exclusion. The depth
// comes from e1/e2/e3, so directories without files count towards it too.
TEST_F(CompressBackupTest, CountFilesCountsTheWholeTreeAndItsDepth) {
    WriteFile(src + "/a.TMP", "");
    WriteFile(src + "/b.tmp", "");
    WriteFile(src + "/README", "");
    WriteFile(src + "/d1/d2/c", "");
    fs::create_directories(src + "/e1/e2/e3");
    int depth = 0;
    // No lower-casing here, and <nothing> never matches "<Nothing>".
    EXPECT_EQ(CountFiles(src, {"tmp", "<nothing>"}, depth), 3);
    EXPECT_EQ(depth, 3);

    depth = 0;
    // A missing root gives -1, which keeps it apart from an empty tree, and leaves the depth
    // untouched.
    EXPECT_EQ(CountFiles(dir / "missing", {}, depth), -1);
    EXPECT_EQ(depth, 0);

    platform::testhooks::SetListingBreakOff(src + "/d1", 2);
    depth = 0;
    // Without exclusions the tree holds four files; the one below d1 is lost and the three at the
    // top remain. The depth still comes from the e1 branch.
    EXPECT_EQ(CountFiles(src, {}, depth), 3) << "a broken subdirectory adds nothing";
    EXPECT_EQ(depth, 3);
    // The hook would otherwise still be set for later listings.
    platform::testhooks::ClearListingBreakOff();
}

TEST_F(CompressBackupTest, FailuresBeforeTheCallNeverHideTheWindow) {
    struct Case {
        const char* libDir;
        bool archiveIsDir;
        std::string code;
        const char* message;
    } cases[] = {
        {"/nonexistent-dir", false, "008", logmsg::kLoadFailed},
        {NO_UNLHA_DIR, false, "009", logmsg::kNoFunction},
        {FAKE_UNLHA_DIR, true, "010", logmsg::kArchiveIsDir},
    };
    WriteFile(src + "/f", "x");
    job.excludedExts = {"tmp"};
    for (const Case& c : cases) {
        platform::testhooks::SetLibrarySearch(c.libDir, false);
        // Clears the way for each case, whether the path holds a file or a directory.
        fs::remove_all(dst + "/docs.lzh");
        if (c.archiveIsDir) fs::create_directory(dst + "/docs.lzh");
        EXPECT_EQ(Run(), 0);
        std::vector<Result> r = Results(logPath);
        // A single line, although "tmp" is excluded: these failures end the run before any "011"
        // line is written.
        ASSERT_EQ(r.size(), 1u) << c.code;
        EXPECT_EQ(r[0].code, c.code);
        EXPECT_EQ(r[0].path1, "");
        EXPECT_EQ(r[0].path2, "");
        EXPECT_EQ(r[0].message, c.message);
        std::vector<std::string> events = Events();
        // Looks for the two events that must be absent instead of comparing the whole list, since
        // a fake library that was loaded also records its unload.
        EXPECT_TRUE(std::find(events.begin(), events.end(), "hide") == events.end());
        EXPECT_TRUE(std::find(events.begin(), events.end(), "call") == events.end());
    }
}

TEST_F(CompressBackupTest, DoubleQuoteInAPathIsNeverPutOnTheCommandLine) {
    // The first round puts the quote in the source path, the second in the archive name beside a
    // plain source.
    for (std::string name : {std::string("src\" -x"), std::string("ok")}) {
        job.sourceDir = dir / name;
        job.archiveName = name == "ok" ? "a\"b" : "docs";
        // The source exists in both rounds, so a missing directory cannot be what makes the run
        // fail.
        fs::create_directories(job.sourceDir);
        EXPECT_EQ(Run(), 0);
        std::vector<Result> r = Results(logPath);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].code, "013");
        EXPECT_EQ(r[0].message, logmsg::kRunFailed);
        // The library was loaded and released again, but neither called nor preceded by hiding the
        // window.
        EXPECT_EQ(Events(), (std::vector<std::string>{"unload"}));
    }
}

TEST_F(CompressBackupTest, ArchiveNameWithASlashWritesNothingOutsideTheDestination) {
    // A path that climbs out, one into a subdirectory and an absolute one are all refused before
    // the archiver is called.
    for (const char* name : {"../../outside", "sub/docs", "/tmp/docs"}) {
        job.archiveName = name;
        EXPECT_EQ(Run(), 0) << name;
        std::vector<Result> r = Results(logPath);
        ASSERT_EQ(r.size(), 1u) << name;
        EXPECT_EQ(r[0].code, "013");
        EXPECT_EQ(Events(), (std::vector<std::string>{"unload"})) << name;
    }
}

TEST_F(CompressBackupTest, SuccessBlockCollapsesThreeLineEnds) {
    WriteFile(src + "/f", "x");
    setenv("FAKE_UNLHA_REPORT", "\r\n\r\n\r\n", 1);
    // RunBackupJob opens the log itself from the job's path, so this test does not go through Run.
    // It also adds the start and end lines around the backup.
    job.logPath = logPath;
    EXPECT_EQ(RunBackupJob(job), 1);
    std::string log = ReadFile(logPath);
    // The three line ends of the report come out as one empty line between the markers. The text
    // stops after the two empty path fields, just before the message.
    const std::string expectedStart =
        "//\tStart Press Backup >>>>>>>>>>\r\n"
        "-----> UnLha32 DLL Output\r\n"
        "\r\n"
        "<----- UnLha32 DLL Output\r\n"
        "000\tMar 05 Mon 09:07:03 2001\t\t\t";
    EXPECT_EQ(log.substr(0, expectedStart.size()), expectedStart);
    // 34 is the length of this ending: 30 characters of text, tab included, and two line ends of
    // two bytes.
    EXPECT_EQ(log.substr(log.size() - 34), "//\tEnd Press Backup <<<<<<<<<<\r\n\r\n");
    // After a successful call the window comes back before the library is unloaded; after a failed
    // one the order is reversed, as FailedCallLogsTheReportAloneThen013 shows.
    EXPECT_EQ(Events(), (std::vector<std::string>{"hide", "call", "show", "unload"}));
}

TEST_F(CompressBackupTest, InformationalLinesAloneGiveNoSummary) {
    WriteFile(src + "/f", "x");
    setenv("FAKE_UNLHA_REPORT", "f stored\r\n", 1);
    job.excludedExts = {"tmp", "bak"};
    job.logPath = logPath;
    EXPECT_EQ(RunBackupJob(job), 1);
    std::vector<std::string> lines = LogLines(logPath);
    // Nine lines: start, two "011", opening marker, report, closing marker, "000", end and an
    // empty one. A summary would make the count larger.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "//\tStart Press Backup >>>>>>>>>>");
    EXPECT_EQ(Fields(lines[1])[0], "011");
    EXPECT_EQ(Fields(lines[2])[0], "011");
    EXPECT_EQ(lines[3], "-----> UnLha32 DLL Output");
    EXPECT_EQ(lines[4], "f stored");
    EXPECT_EQ(lines[5], "<----- UnLha32 DLL Output");
    EXPECT_EQ(Fields(lines[6])[0], "000");
    EXPECT_EQ(lines[7], "//\tEnd Press Backup <<<<<<<<<<");
    EXPECT_EQ(lines[8], "");
}

TEST_F(CompressBackupTest, FailedCallLogsTheReportAloneThen013) {
    WriteFile(src + "/f", "x");
    setenv("FAKE_UNLHA_REPORT", "cannot write\r\n\r\nsecond", 1);
    setenv("FAKE_UNLHA_RESULT", "2", 1);
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> lines = LogLines(logPath);
    // On failure the report stands without its markers, and its doubled line end is collapsed, so
    // no empty line separates the two texts.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "cannot write");
    EXPECT_EQ(lines[1], "second");
    EXPECT_EQ(Fields(lines[2])[0], "013");
    EXPECT_EQ(Events(), (std::vector<std::string>{"hide", "call", "unload", "show"}));
}

// Each pair of line ends becomes one and the scan goes on behind it, without looking at its own
// output again. Four therefore give two, and five give two pairs plus one left over, so three.
TEST(CollapseBlankLines, OneLeftToRightPass) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a\r\nb", "a\r\nb"},
        {"\r\n\r\n", "\r\n"},
        {"\r\n\r\n\r\n", "\r\n\r\n"},
        {"\r\n\r\n\r\n\r\n", "\r\n\r\n"},
        {"a\r\n\r\n\r\n\r\n\r\nb", "a\r\n\r\n\r\nb"},
        {"\r\r\n\r\n\n", "\r\r\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(CollapseBlankLines(c.in), c.out) << c.in;
}

// With the real archiver beside the program: the archive it writes passes
// Debian's lhasa test.
TEST_F(CompressBackupTest, RealArchiverWritesAnArchiveLhasaAccepts) {
    const std::string real = std::string(REAL_UNLHA_DIR) + "/libUnLha32.so";
    if (!fs::exists(real)) GTEST_SKIP() << "libUnLha32.so is not built";
    // The shell's own lookup decides whether lhasa can be run; without it the test is skipped, not
    // failed.
    if (std::system("command -v lhasa >/dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa missing";
    platform::testhooks::SetLibrarySearch(REAL_UNLHA_DIR, false);
    WriteFile(src + "/a.txt", std::string(20000, 'a') + "end");
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once.
    WriteFile(src + "/sub/b.bin", std::string("\x00\x01\x02\x03", 4));
    WriteFile(src + "/sub/skip.tmp", "never");
    job.excludedExts = {"tmp"};
    ASSERT_EQ(Run(), 1) << ReadFile(logPath);
    const std::string archive = dst + "/docs.lzh";
    ASSERT_TRUE(fs::exists(archive));
    std::string cmd = "lhasa t '" + archive + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string listing = dir / "listing.txt";
    std::string list = "lhasa l '" + archive + "' > '" + listing + "' 2>&1";
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_NE(ReadFile(listing).find("a.txt"), std::string::npos);
    EXPECT_NE(ReadFile(listing).find("b.bin"), std::string::npos);
    EXPECT_EQ(ReadFile(listing).find("skip.tmp"), std::string::npos) << "excluded at depth 1";
    std::vector<std::string> lines = LogLines(logPath);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Fields(lines[0])[0], "011");
    EXPECT_EQ(lines[1], "-----> UnLha32 DLL Output");
    EXPECT_EQ(Fields(lines.back())[0], "000");

    // An extension that would add a switch of its own leaves the top-level files in.
    job.excludedExts = {"tmp", "txt -jx*"};
    // With the old archive in place the run would use the "f" verb and could leave earlier members
    // in it; removing it makes the listing show this run alone.
    fs::remove(archive);
    ASSERT_EQ(Run(), 1) << ReadFile(logPath);
    // The same command is used again; its ">" replaces the earlier listing.
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_NE(ReadFile(listing).find("a.txt"), std::string::npos);
    EXPECT_EQ(ReadFile(listing).find("skip.tmp"), std::string::npos);
}
