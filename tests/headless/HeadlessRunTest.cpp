// Drives the real program: each test copies the binary into its own directory,
// so the Brennick.ini beside it is the test's own.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <pty.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/TextCodec.h"
#include "tests/support/TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// The output without its last line, the summary.
std::string Progress(const std::string& out) {
    const size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return last == std::string::npos ? std::string() : out.substr(0, last + 1);
}

// The summary line up to its time, which varies.
std::string Summary(const std::string& out) {
    const size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string line = out.substr(last == std::string::npos ? 0 : last + 1);
    return line.substr(0, line.find(" time taken") + 11);
}


// Every entry below root with its kind, size and time to the nanosecond.
std::string Listing(const fs::path& root) {
    std::vector<std::string> rows;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        lstat(it->path().c_str(), &st);
        std::ostringstream row;
        row << it->path().string() << " " << std::oct << st.st_mode << std::dec << " " << st.st_size << " "
            << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        rows.push_back(row.str());
    }
    std::sort(rows.begin(), rows.end());
    std::string all;
    for (const auto& r : rows) all += r + "\n";
    return all;
}

// The lines of a job block (markers, result lines, archiver texts, the empty
// line), with the time field of result lines cut out: from a dry run's
// output, or from a log decoded to UTF-8.
std::vector<std::string> BlockLines(const std::string& text, const std::string& lineEnd) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(lineEnd, start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + lineEnd.size();
        if (line.rfind("ﾊﾞｯｸｱｯﾌﾟ中... ", 0) == 0 || line.rfind("brennick: ", 0) == 0) continue;
        if (line.size() > 4 && line[3] == '\t') {
            const size_t timeEnd = line.find('\t', 4);
            line.erase(4, timeEnd - 4);
        }
        lines.push_back(line);
    }
    return lines;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Section text of one entry as the settings file stores it.
std::string Section(int n, const std::string& from, const std::string& to, int checked,
                    int cmpFileTime = 1, const std::string& excluded = "") {
    char name[32];
    std::snprintf(name, sizeof name, "[BkupDir%04d]\r\n", n);
    return std::string(name) + "Base_BkupFromDir=" + from + "\r\nBase_BkupToDir=" + to +
           "\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=3\r\nBase_MkDir=1\r\nBase_CmpFileTime=" +
           std::to_string(cmpFileTime) +
           "\r\nFile_NoBkupExt=" + excluded + "\r\nPress_PressBkup=0\r\nPress_PressFileName=\r\n"
           "Press_AutoFileName=0\r\nChecked=" +
           std::to_string(checked) + "\r\n";
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        program = dir / "brennick";
        fs::copy_file(fs::path(BRENNICK_PROGRAM), program);
        logPath = dir / "backup.log";
    }
    void WriteIni(bool logOn) {
        WriteFile(dir / "Brennick.ini", "[LOG]\r\nEnabled=" + std::string(logOn ? "1" : "0") +
                                             "\r\nPath=" + logPath.string() + "\r\n");
    }

    // A source tree with a few files, and where its backup goes.
    std::string MakeSource(const std::string& name, int files = 2) {
        fs::path src = dir / name;
        fs::create_directories(src / "sub");
        for (int i = 0; i < files; ++i) WriteFile(src / ("f" + std::to_string(i) + ".txt"), "data " + name);
        WriteFile(src / "sub" / "inner.txt", "inner");
        return src.string();
    }
    std::string Dest(const std::string& name) const { return (dir / ("dest-" + name)).string(); }

    // Starts the program with args; onFirstLine (if set) runs with the child's
    // pid once its first line of output has arrived. stderrTerminal: standard
    // error is a pseudo-terminal instead of a pipe.
    Outcome Run(const std::vector<std::string>& args, void (*onFirstLine)(pid_t) = nullptr,
                bool stderrTerminal = false, uid_t asUser = 0) {
        int outPipe[2], errPipe[2];
        EXPECT_EQ(pipe(outPipe), 0);
        if (stderrTerminal) {
            // [0] the side this process reads, [1] the terminal the child writes to.
            EXPECT_EQ(openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr), 0);
        } else {
            EXPECT_EQ(pipe(errPipe), 0);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // No display: the headless run must not need one.
        std::vector<std::string> envStrings{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (asUser != 0) {
            // posix_spawn cannot change the user.
            pid = fork();
            if (pid == 0) {
                if (dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(120);
                close(outPipe[0]);
                close(errPipe[0]);
                if (setgroups(0, nullptr) != 0 || setgid(asUser) != 0 || setuid(asUser) != 0) _exit(121);
                execve(program.c_str(), argv.data(), envp.data());
                _exit(122);
            }
        } else {
            EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);

        Outcome o;
        // Read beside standard output, so that neither side fills up and blocks the child.
        std::thread errReader([&] {
            char b[4096];
            ssize_t k;
            // A terminal whose other side has closed reads as EIO.
            while ((k = read(errPipe[0], b, sizeof b)) > 0) o.err.append(b, static_cast<size_t>(k));
        });
        char buf[4096];
        ssize_t n;
        bool signalled = false;
        while ((n = read(outPipe[0], buf, sizeof buf)) > 0) {
            o.out.append(buf, static_cast<size_t>(n));
            if (onFirstLine && !signalled && o.out.find('\n') != std::string::npos) {
                onFirstLine(pid);
                signalled = true;
            }
        }
        errReader.join();
        close(outPipe[0]);
        close(errPipe[0]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return o;
    }

    testsupport::TempDir scratch{"brennick-headless"};
    fs::path dir, program, logPath;
};

TEST_F(HeadlessRun, RunAllBacksUpEveryEntryInFileOrder) {
    WriteIni(true);
    const std::string a = MakeSource("a"), b = MakeSource("b");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 0) + Section(2, b, Dest("b"), 1));

    Outcome o = Run({"--run-all", file.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Progress(o.out), "ﾊﾞｯｸｱｯﾌﾟ中... (1/2) " + a + "\nﾊﾞｯｸｱｯﾌﾟ中... (2/2) " + b + "\n");
    // Six files of 6, 6 and 5 bytes per tree.
    EXPECT_EQ(Summary(o.out),
              "brennick: entries run 2, files copied 6, up to date 0, excluded 0, failed 0, bytes copied 34, "
              "time taken");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadFile(fs::path(Dest("b")) / "sub" / "inner.txt"), "inner");
    const std::string log = platform::DecodeFromFile(ReadFile(logPath));
    EXPECT_EQ(CountOf(log, "000\t"), 6);
    EXPECT_EQ(CountOf(log, "//\tStart Normal Backup >>>>>>>>>>\r\n"), 2);

    // Unchanged tree, newer-file rule on: every file is "005", which is what a
    // normal nightly run writes and no failure.
    Outcome again = Run({"--run-all", file.string()});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(Summary(again.out),
              "brennick: entries run 2, files copied 0, up to date 6, excluded 0, failed 0, bytes copied 0, "
              "time taken");
    const std::string log2 = platform::DecodeFromFile(ReadFile(logPath));
    EXPECT_EQ(CountOf(log2, "005\t"), 6);
    EXPECT_EQ(CountOf(log2, "000\t"), 6);
}

TEST_F(HeadlessRun, RunCheckedTakesOnlyTickedEntriesAndNumbersThem) {
    WriteIni(false);
    const std::string a = MakeSource("a"), b = MakeSource("b"), c = MakeSource("c"), d = MakeSource("d");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 0) + Section(2, b, Dest("b"), 1) +
                         Section(3, c, Dest("c"), 0) + Section(4, d, Dest("d"), 1));

    Outcome o = Run({"--run-checked", file.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Progress(o.out), "ﾊﾞｯｸｱｯﾌﾟ中... (1/2) " + b + "\nﾊﾞｯｸｱｯﾌﾟ中... (2/2) " + d + "\n");
    EXPECT_FALSE(fs::exists(Dest("a")));
    EXPECT_TRUE(fs::exists(fs::path(Dest("b")) / "f0.txt"));
    EXPECT_FALSE(fs::exists(Dest("c")));
    EXPECT_TRUE(fs::exists(fs::path(Dest("d")) / "f0.txt"));
    EXPECT_FALSE(fs::exists(logPath)) << "logging is off";
}

// Exit 1 exactly when a line of a failing code was written, log on or off.
TEST_F(HeadlessRun, ExitStatusFollowsTheCodesWritten) {
    const std::string a = MakeSource("a");
    const std::string withPipe = MakeSource("p");
    ASSERT_EQ(mkfifo((fs::path(withPipe) / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string sections;
        int status;
        const char* counts;  // the summary's counts
    };
    const std::vector<Case> cases = {
        {"a source that cannot be listed (002), then a good entry",
         Section(1, (dir / "missing").string(), Dest("x"), 1) + Section(2, a, Dest("a1"), 1), 1,
         "entries run 2, files copied 3, up to date 0, excluded 0, failed 1,"},
        {"a file that cannot be copied (006)", Section(1, withPipe, Dest("p"), 1), 1,
         "entries run 1, files copied 3, up to date 0, excluded 0, failed 1,"},
        {"files left out by extension (003)", Section(1, a, Dest("a2"), 1, 1, "txt"), 0,
         "entries run 1, files copied 0, up to date 0, excluded 3, failed 0,"},
    };
    for (bool logOn : {true, false}) {
        WriteIni(logOn);
        for (const Case& c : cases) {
            const fs::path file = dir / "list.Brennick";
            WriteFile(file, c.sections);
            Outcome o = Run({"--run-all", file.string()});
            EXPECT_EQ(o.status, c.status) << c.name << " log " << logOn << "\n" << o.out << o.err;
            EXPECT_NE(Summary(o.out).find(c.counts), std::string::npos) << c.name << "\n" << o.out;
            fs::remove_all(Dest("x"));
            fs::remove_all(Dest("a1"));
            fs::remove_all(Dest("a2"));
            fs::remove_all(Dest("p"));
        }
    }
    EXPECT_EQ(CountOf(platform::DecodeFromFile(ReadFile(logPath)), "006\t"), 1);
}

// A NUL after each directory: the value ends there, so the run backs up src
// into dst; a NUL kept inside the text made the walk reopen src under ever
// longer names.
TEST_F(HeadlessRun, ANulInTheSettingsFileEndsThePath) {
    WriteIni(true);
    MakeSource("src");
    const fs::path file = dir / "nul.Brennick";
    fs::copy_file(fs::path(BRENNICK_SOURCE_DIR) / "tests/data/nul-after-path.Brennick", file);

    Outcome o = Run({"--run-all", file.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Progress(o.out), "ﾊﾞｯｸｱｯﾌﾟ中... (1/1) src\n");
    EXPECT_EQ(ReadFile(dir / "dst" / "sub" / "inner.txt"), "inner");
    const std::string log = ReadFile(logPath);
    EXPECT_EQ(CountOf(log, "000\t"), 3);
    EXPECT_EQ(log.find('\0'), std::string::npos);
}

// A dry run decides as the real run that follows it, line for line, and
// leaves every file as it was: new, unchanged, excluded and failing files, a
// destination tree still to be made and one that cannot be.
TEST_F(HeadlessRun, DryRunPrintsTheLinesOfTheRealRunAndChangesNothing) {
    WriteIni(true);
    const std::string a = MakeSource("a");
    WriteFile(fs::path(a) / "skip.tmp", "left out");
    ASSERT_EQ(mkfifo((fs::path(a) / "pipe").c_str(), 0600), 0);
    fs::create_directories(fs::path(a) / "sub" / "deeper");
    WriteFile(fs::path(a) / "sub" / "deeper" / "x.txt", "x");
    // One file already backed up with the source's time: "005".
    fs::create_directories(Dest("a"));
    WriteFile(fs::path(Dest("a")) / "f0.txt", "data a");
    fs::last_write_time(fs::path(Dest("a")) / "f0.txt", fs::last_write_time(fs::path(a) / "f0.txt"));
    const std::string b = MakeSource("b");
    const std::string unmakeable = (dir / "no-such-parent" / "dest").string();
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 1, 1, "tmp") + Section(2, b, unmakeable, 1));

    const std::string before = Listing(dir);
    Outcome dry = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(Listing(dir), before) << "a dry run writes nothing, not even the log";
    EXPECT_EQ(dry.status, 1) << "a pipe cannot be copied and a destination cannot be made";
    EXPECT_EQ(Summary(dry.out),
              "brennick: entries run 2, files copied 3, up to date 1, excluded 1, failed 2, bytes copied 12, "
              "time taken");
    EXPECT_EQ(dry.out.substr(dry.out.size() - 10), ", dry run\n");

    Outcome real = Run({"--run-all", file.string()});
    EXPECT_EQ(real.status, 1);
    const std::vector<std::string> logged = BlockLines(platform::DecodeFromFile(ReadFile(logPath)), "\r\n");
    EXPECT_EQ(BlockLines(dry.out, "\n"), logged);
    EXPECT_EQ(CountOf(dry.out, "000\t"), 3);
    EXPECT_EQ(CountOf(dry.out, "001\t"), 1);
    EXPECT_EQ(CountOf(dry.out, "003\t"), 1);
    EXPECT_EQ(CountOf(dry.out, "005\t"), 1);
    EXPECT_EQ(CountOf(dry.out, "006\t"), 1);
    EXPECT_EQ(Summary(real.out), Summary(dry.out));

    // With --quiet only the failing lines and the summary remain.
    Outcome quiet = Run({"--quiet", "--dry-run", "--run-all", file.string()});
    EXPECT_EQ(CountOf(quiet.out, "\n"), 3) << quiet.out;
    EXPECT_EQ(CountOf(quiet.out, "006\t"), 1) << quiet.out;
    EXPECT_EQ(CountOf(quiet.out, "001\t"), 1) << quiet.out;
}

// Faults of permission are known in advance too: a source that cannot be
// read, a destination directory that cannot be written or made. Root ignores
// them, so as root the runs drop to an id of no account.
TEST_F(HeadlessRun, DryRunForeseesPermissionFaults) {
    const uid_t user = geteuid() == 0 ? 65533 : 0;
    const fs::path home = dir / "u";
    const std::string a = (home / "a").string();
    WriteFile(fs::path(a) / "open.txt", "readable");
    WriteFile(fs::path(a) / "secret.txt", "not readable");
    const fs::path readOnly = home / "ro", fixedDest = home / "fixed";
    fs::create_directories(readOnly);
    fs::create_directories(fixedDest);
    const fs::path log = home / "backup.log";
    WriteFile(dir / "Brennick.ini", "[LOG]\r\nEnabled=1\r\nPath=" + log.string() + "\r\n");
    const fs::path file = home / "list.Brennick";
    WriteFile(file, Section(1, a, (home / "dest").string(), 1, 0) + Section(2, a, (readOnly / "dest").string(), 1, 0) +
                        Section(3, a, fixedDest.string(), 1, 0));
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    if (user != 0) {
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ASSERT_EQ(lchown(it->path().c_str(), user, user), 0);
        ASSERT_EQ(lchown(home.c_str(), user, user), 0);
    }
    fs::permissions(fs::path(a) / "secret.txt", fs::perms::none);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(fixedDest, fs::perms::owner_read | fs::perms::owner_exec);

    Outcome dry = Run({"--run-all", file.string(), "--dry-run"}, nullptr, false, user);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(home / "dest"));
    Outcome real = Run({"--run-all", file.string()}, nullptr, false, user);
    EXPECT_EQ(dry.status, 1) << dry.err;
    EXPECT_EQ(real.status, 1) << real.err;
    EXPECT_EQ(BlockLines(dry.out, "\n"), BlockLines(platform::DecodeFromFile(ReadFile(log)), "\r\n"));
    // secret.txt in the first entry, and both files of the third; the second's directory.
    EXPECT_EQ(CountOf(dry.out, "006\t"), 3) << dry.out;
    EXPECT_EQ(CountOf(dry.out, "001\t"), 1) << dry.out;
    EXPECT_EQ(CountOf(dry.out, "000\t"), 1) << dry.out;
}

// The compressed entry's dry run names the members the archiver would add
// or replace, and leaves the archive as it is.
TEST_F(HeadlessRun, DryRunOfACompressedEntryNamesTheMembersToAddOrReplace) {
    WriteIni(true);
    fs::copy_file(fs::path(BRENNICK_BINARY_DIR) / "libUnLha32.so", dir / "libUnLha32.so");
    const std::string a = MakeSource("a");
    WriteFile(fs::path(a) / "skip.TMP", "left out");
    WriteFile(fs::path(a) / "sub" / "README", "no extension, left out");
    fs::create_directories(Dest("a"));
    std::string section = Section(1, a, Dest("a"), 1, 1, "tmp,<nothing>");
    section.replace(section.find("Press_PressBkup=0"), 17, "Press_PressBkup=1");
    section.replace(section.find("Press_PressFileName="), 20, "Press_PressFileName=arc");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, section);
    const fs::path archive = fs::path(Dest("a")) / "arc.lzh";

    Outcome first = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("add: f0.txt\nadd: f1.txt\nadd: sub/\nadd: sub/inner.txt\n000\t"), std::string::npos)
        << first.out;
    EXPECT_FALSE(fs::exists(archive));

    // Files changed well before the archive is written: a time in the second
    // the archive was begun in would be taken again.
    for (const auto& e : fs::recursive_directory_iterator(a))
        if (e.is_regular_file()) fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_EQ(Run({"--run-all", file.string()}).status, 0);
    const std::string written = ReadFile(archive);
    fs::last_write_time(fs::path(a) / "f1.txt", fs::last_write_time(fs::path(a) / "f1.txt") + std::chrono::minutes(30));
    WriteFile(fs::path(a) / "sub" / "new.txt", "new");
    fs::last_write_time(fs::path(a) / "sub" / "new.txt", fs::file_time_type::clock::now() - std::chrono::minutes(30));
    // The directory that changed is stored again, with its new time: the plan says so.
    fs::last_write_time(fs::path(a) / "sub", fs::file_time_type::clock::now() + std::chrono::minutes(30));

    Outcome second = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("\nreplace: f1.txt\nreplace: sub/\nadd: sub/new.txt\n000\t"), std::string::npos)
        << second.out;
    EXPECT_EQ(CountOf(second.out, "add: "), 1);
    EXPECT_EQ(ReadFile(archive), written);

    // A file the archiver has to leave out fails the real run: the dry run says so.
    ASSERT_EQ(mkfifo((fs::path(a) / "pipe.fifo").c_str(), 0600), 0);
    Outcome failing = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(CountOf(failing.out, "013\t"), 1) << failing.out;
    Outcome real = Run({"--run-all", file.string()});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(CountOf(platform::DecodeFromFile(ReadFile(logPath)), "013\t"), 1);

    // An archive inside its own source tree is not a member of itself.
    fs::remove(fs::path(a) / "pipe.fifo");
    std::string inside = section;
    inside.replace(inside.find("Base_BkupToDir=" + Dest("a")), 15 + Dest("a").size(), "Base_BkupToDir=" + a);
    WriteFile(file, inside);
    ASSERT_EQ(Run({"--run-all", file.string()}).status, 0);
    Outcome self = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(self.status, 0) << self.out;
    EXPECT_NE(self.out.find("no member would be added or replaced"), std::string::npos) << self.out;
    WriteFile(file, section);

    // An archive that cannot be read cannot be brought up to date either.
    fs::remove(fs::path(a) / "pipe.fifo");
    WriteFile(archive, std::string("\x30garbage", 8));
    Outcome unreadable = Run({"--run-all", file.string(), "--dry-run"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.out.find("cannot read the archive " + archive.string()), std::string::npos) << unreadable.out;
    EXPECT_EQ(CountOf(unreadable.out, "013\t"), 1) << unreadable.out;
    EXPECT_EQ(Run({"--run-all", file.string()}).status, 1);
    EXPECT_EQ(CountOf(platform::DecodeFromFile(ReadFile(logPath)), "013\t"), 2);
}

// The progress line goes to a terminal only, and --quiet leaves it out with
// the entries' lines.
TEST_F(HeadlessRun, ProgressLineAppearsOnATerminalOnly) {
    WriteIni(false);
    const std::string a = MakeSource("a");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 1, 0));

    Outcome onTerminal = Run({"--run-all", file.string()}, nullptr, true);
    EXPECT_EQ(onTerminal.status, 0);
    EXPECT_EQ(onTerminal.err.rfind("\r(1/1) 0", 0), 0u) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find("\r(1/1) 3/3 files, 17 B/17 B, "), std::string::npos) << onTerminal.err;
    EXPECT_EQ(onTerminal.err.substr(onTerminal.err.size() - 4), "\r\033[K") << "the line is cleared at the end";
    EXPECT_EQ(Progress(onTerminal.out), "ﾊﾞｯｸｱｯﾌﾟ中... (1/1) " + a + "\n");

    Outcome onPipe = Run({"--run-all", file.string()});
    EXPECT_EQ(onPipe.status, 0);
    EXPECT_EQ(onPipe.err, "");
    EXPECT_EQ(Progress(onPipe.out), Progress(onTerminal.out));

    Outcome quiet = Run({"--run-all", file.string(), "--quiet"}, nullptr, true);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(CountOf(quiet.out, "\n"), 1) << quiet.out;
    EXPECT_EQ(quiet.out.rfind("brennick: entries run 1, files copied 3,", 0), 0u) << quiet.out;
}

// --verify reads back every copy and tests every member of the archive; all
// alike, the run exits 0 and the summary says how many were read back.
TEST_F(HeadlessRun, VerifyReadsBackCopiesAndArchiveMembers) {
    WriteIni(true);
    fs::copy_file(fs::path(BRENNICK_BINARY_DIR) / "libUnLha32.so", dir / "libUnLha32.so");
    const std::string a = MakeSource("a"), b = MakeSource("b");
    std::string packed = Section(2, b, dir.string(), 1);
    packed.replace(packed.find("Press_PressBkup=0"), 17, "Press_PressBkup=1");
    packed.replace(packed.find("Press_PressFileName="), 20, "Press_PressFileName=b");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 1) + packed);

    Outcome o = Run({"--run-all", file.string(), "--verify"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.err, "");
    // Three copies, and the archive's four members (sub/ among them).
    EXPECT_EQ(o.out.substr(o.out.rfind(", verified")), ", verified 7, differing 0\n") << o.out;
    EXPECT_TRUE(fs::exists(dir / "b.lzh"));
}

TEST_F(HeadlessRun, UsageErrorsExitTwoWithOneLine) {
    const fs::path empty = dir / "empty.Brennick";
    WriteFile(empty, "; nothing here\r\n");
    const fs::path listed = dir / "one.Brennick";
    WriteFile(listed, Section(1, MakeSource("a"), Dest("a"), 1));
    const std::vector<std::vector<std::string>> cases = {
        {"--run-all"},
        {"--run-checked", ""},
        {"--run-everything", listed.string()},
        {"--run-all", (dir / "nope.Brennick").string()},
        {"--run-all", dir.string()},
        {"--run-checked", empty.string()},
        {"--run-all", listed.string(), "extra"},
        {"--dry-run", listed.string()},
        {"--run-all", listed.string(), "--run-checked", listed.string()},
        {"--quiet", "--run-all", listed.string(), "--dry"},
        {"--run-all", listed.string(), "--dry-run", "--verify"},
    };
    for (const auto& args : cases) {
        Outcome o = Run(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(CountOf(o.err, "\n"), 1) << shown << o.err;
        EXPECT_EQ(o.err.rfind("brennick: ", 0), 0u) << shown << o.err;
    }
    EXPECT_FALSE(fs::exists(Dest("a")));
}

// Relative directories of an entry and a relative log path are the settings
// file's folder's, wherever the program is started from.
TEST_F(HeadlessRun, RelativePathsAreTheSettingsFilesFolders) {
    WriteFile(dir / "Brennick.ini", "[LOG]\r\nEnabled=1\r\nPath=relative.log\r\n");
    const fs::path folder = dir / "sets";
    fs::create_directories(folder / "src");
    WriteFile(folder / "src" / "a.txt", "a");
    const fs::path file = folder / "list.Brennick";
    WriteFile(file, Section(1, "src", "dst", 1));

    Outcome o = Run({"--run-all", file.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadFile(folder / "dst" / "a.txt"), "a");
    EXPECT_NE(platform::DecodeFromFile(ReadFile(folder / "relative.log")).find("000\t"), std::string::npos);
}

TEST_F(HeadlessRun, WritesNeitherIniNorSettingsFile) {
    const std::string a = MakeSource("a");
    const fs::path file = dir / "list.Brennick";
    const std::string text = "; kept as it is\r\n" + Section(1, a, Dest("a"), 1);
    WriteFile(file, text);

    Outcome o = Run({"--run-checked", file.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(fs::exists(dir / "Brennick.ini"));
    EXPECT_EQ(ReadFile(file), text);
}

TEST_F(HeadlessRun, FirstInterruptFinishesTheEntryInHandAndRunsNoMore) {
    WriteIni(true);
    // Enough files that the first entry is still running when the signal comes.
    const std::string big = MakeSource("big", 3000);
    const std::string b = MakeSource("b");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, big, Dest("big"), 1) + Section(2, b, Dest("b"), 1));

    Outcome o = Run({"--run-all", file.string()}, [](pid_t pid) { kill(pid, SIGINT); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Progress(o.out), "ﾊﾞｯｸｱｯﾌﾟ中... (1/2) " + big + "\n");
    const std::string summary = Summary(o.out);
    EXPECT_EQ(summary.rfind("brennick: entries run 1, files copied 3001, up to date 0, excluded 0, failed 0,", 0), 0u)
        << summary;
    EXPECT_EQ(o.out.substr(o.out.size() - 10), ", stopped\n") << o.out;
    EXPECT_TRUE(fs::exists(fs::path(Dest("big")) / "f2999.txt")) << "the entry in hand is finished";
    EXPECT_FALSE(fs::exists(Dest("b")));
    const std::string log = platform::DecodeFromFile(ReadFile(logPath));
    EXPECT_EQ(CountOf(log, "//\tEnd Normal Backup <<<<<<<<<<\r\n\r\n"), 1);
}

// Another run holds the log: each entry runs without one, and standard error
// says so in one line per entry.
TEST_F(HeadlessRun, ALogHeldByAnotherRunIsSaidOnStandardError) {
    WriteIni(true);
    const std::string a = MakeSource("a"), b = MakeSource("b");
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 1) + Section(2, b, Dest("b"), 1));
    WriteFile(logPath, "theirs\r\n");
    const int held = open(logPath.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Outcome o = Run({"--run-all", file.string()});
    close(held);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "brennick: the log " + logPath.string() + " is held by another run; " + a +
                         " ran without a log\n"
                         "brennick: the log " + logPath.string() + " is held by another run; " + b +
                         " ran without a log\n");
    EXPECT_TRUE(fs::exists(fs::path(Dest("b")) / "f1.txt"));
    EXPECT_EQ(ReadFile(logPath), "theirs\r\n");

    // Free again: nothing on standard error.
    fs::remove_all(Dest("a"));
    o = Run({"--run-all", file.string()});
    EXPECT_EQ(o.err, "");
}

// A scheduled run that would back up nothing is no success: one line says
// why, and the exit status is 2, as for a file that holds no entry.
TEST_F(HeadlessRun, NothingSelectedSaysWhyAndExitsTwo) {
    WriteIni(false);
    const std::string a = MakeSource("a");
    const fs::path unticked = dir / "unticked.Brennick";
    WriteFile(unticked, Section(1, a, Dest("a"), 0) + Section(2, a, Dest("b"), 0));
    // The only ticked entry lies beyond the limit of 10,000 entries.
    std::string sections;
    for (int n = 1; n <= 10002; ++n) sections += Section(n, a, Dest(std::to_string(n)), n == 10002 ? 1 : 0);
    const fs::path beyond = dir / "beyond.Brennick";
    WriteFile(beyond, sections);

    Outcome o = Run({"--run-checked", unticked.string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "brennick: no entry of " + unticked.string() +
                         " is ticked (2 entries; --run-all runs every one)\n");

    o = Run({"--run-checked", beyond.string(), "--quiet"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "brennick: " + beyond.string() + " holds 2 entries beyond the limit of 10000; they are left out\n"
                     "brennick: no entry of " + beyond.string() + " is ticked (10000 entries; --run-all runs every one)\n");

    // Entries left out are said even when the run goes on with the others.
    sections = Section(1, a, Dest("a"), 1);
    for (int n = 2; n <= 10001; ++n) sections += Section(n, a, Dest(std::to_string(n)), 0);
    WriteFile(beyond, sections);
    o = Run({"--run-checked", beyond.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "brennick: " + beyond.string() + " holds 1 entries beyond the limit of 10000; they are left out\n");
    EXPECT_TRUE(fs::exists(fs::path(Dest("a")) / "f0.txt"));

    // A file that is there but cannot be read.
    const uid_t user = geteuid() == 0 ? 65533 : 0;
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(unticked, fs::perms::none);
    o = Run({"--run-all", unticked.string()}, nullptr, false, user);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "brennick: cannot read settings file " + unticked.string() + "\n");
}

// With logging off the scheduler's mail is all there is: each failing line of a
// real run goes to standard error in the dry run's form, --quiet or not, and
// the log (when on) is unchanged.
TEST_F(HeadlessRun, FailingLinesOfARealRunGoToStandardError) {
    const std::string a = MakeSource("a");
    ASSERT_EQ(mkfifo((fs::path(a) / "pipe\x01one").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fs::path(a) / "sub" / "表ソ").c_str(), 0600), 0);
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, a, Dest("a"), 1) + Section(2, (dir / "missing").string(), Dest("m"), 1));
    WriteIni(false);
    const Outcome dry = Run({"--run-all", file.string(), "--dry-run", "--quiet"});
    for (const char* quiet : {"", "--quiet"}) {
        std::vector<std::string> args{"--run-all", file.string()};
        if (*quiet) args.push_back(quiet);
        fs::remove_all(Dest("a"));
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 1) << quiet;
        // Two 006 (the pipes, the name escaped) and one 002 (the missing source).
        EXPECT_EQ(CountOf(o.err, "\n"), 3) << o.err;
        EXPECT_EQ(CountOf(o.err, "006\t"), 2) << o.err;
        EXPECT_EQ(CountOf(o.err, "002\t"), 1) << o.err;
        EXPECT_NE(o.err.find("/pipe\\x01one\t"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("/sub/表ソ\t"), std::string::npos) << o.err;
        EXPECT_EQ(BlockLines(o.err, "\n"), BlockLines(dry.out, "\n")) << o.err << dry.out;
        EXPECT_EQ(o.out.find("006\t"), std::string::npos) << "standard output keeps its lines";
    }
    WriteIni(true);
    fs::remove_all(Dest("a"));
    const Outcome logged = Run({"--run-all", file.string()});
    const std::string log = platform::DecodeFromFile(ReadFile(logPath));
    EXPECT_EQ(CountOf(log, "006\t"), 2);
    EXPECT_EQ(CountOf(log, "002\t"), 1);
    EXPECT_EQ(CountOf(logged.err, "\n"), 3) << logged.err;
}

// The second SIGINT or SIGTERM, whichever came first, ends the program at once.
// The run is held in the entry in hand by a pipe nobody reads, so without that
// it would never end.
TEST_F(HeadlessRun, ASecondSignalOfEitherKindEndsTheRunAtOnce) {
    WriteIni(false);
    const std::string big = MakeSource("big", 3000);
    const fs::path file = dir / "list.Brennick";
    WriteFile(file, Section(1, big, Dest("big"), 1));
    const std::pair<int, int> orders[] = {{SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGINT}, {SIGTERM, SIGTERM}};
    for (const auto& [first, second] : orders) {
        const std::string name = std::string(strsignal(first)) + " then " + strsignal(second);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int devNull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, devNull, 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all{program.string(), "--run-all", file.string(), "--dry-run"};
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::string path = "PATH=/usr/bin:/bin";
        char* envp[] = {path.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(devNull);
        // The entry's line, then nothing more is read: the dry run's lines fill the pipe.
        std::string got;
        char c;
        while (got.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) got += c;
        EXPECT_EQ(got.rfind("ﾊﾞｯｸｱｯﾌﾟ中... (1/1) ", 0), 0u) << name;
        kill(pid, first);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, second);
        int wstatus = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(pid, &wstatus, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
        close(out[0]);
        EXPECT_TRUE(ended) << name << ": still running ten seconds after the second signal";
        EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == second) << name << " " << wstatus;
    }
}

}  // namespace
