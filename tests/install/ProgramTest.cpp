// The real program as a packager and a scheduler meet it: the information
// switches, and where a program whose directory the user cannot write keeps
// its application settings.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// An unprivileged id of no account: other suites count the tasks of nobody
// (65534) while they run.
constexpr uid_t kUser = 65533;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with args and exactly the environment env; as root the child
// becomes an unprivileged user when unprivileged is set, since root may write anywhere.
Outcome RunProgram(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& scratch, bool unprivileged = false) {
    const fs::path outFile = scratch / "stdout", errFile = scratch / "stderr";
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0))
            _exit(121);
        execve(argv[0], argv.data(), envp.data());
        _exit(122);
    }
    Outcome o;
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.out = ReadFile(outFile);
    o.err = ReadFile(errFile);
    return o;
}

const fs::path kProgram = fs::path(BRENNICK_BINARY_DIR) / "brennick";
const fs::path kCli = fs::path(BRENNICK_BINARY_DIR) / "brennick-cli";

// Help, version and a wrong switch are answered without a window: under a
// platform that needs a display and none there, a window would abort (134).
TEST(ProgramSwitches, HelpVersionAndUsageErrorsNeedNoDisplay) {
    testsupport::TempDir scratch;
    ASSERT_TRUE(scratch.ok());
    const std::vector<std::string> env{"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=xcb"};
    const std::string usage =
        "usage: brennick [FILE] | --run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet] | --version | --help";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // how standard output starts; standard error is empty exactly when 0
    } cases[] = {
        {{"--version"}, 0, "Brennick " BRENNICK_VERSION "\n"},
        {{"--help"}, 0, "usage: brennick [FILE]"},
        {{"-h"}, 0, "usage: brennick [FILE]"},
        {{"--version", "extra"}, 2, ""},
        {{"--help", "--version"}, 2, ""},
        {{"-h", "list.Brennick"}, 2, ""},
        {{"--bogus"}, 2, ""},
        {{"-x"}, 2, ""},
        {{"--hel"}, 2, ""},
        {{"list.Brennick", "--frobnicate"}, 2, ""},
        {{"-Embedding", "--run-all", "list.Brennick"}, 2, ""},
        {{"--run-all"}, 2, ""},
    };
    // brennick-cli answers every switch as brennick does.
    for (const fs::path& program : {kProgram, kCli})
        for (const Case& c : cases) {
            std::string name = program.filename().string() + ": ";
            for (const auto& a : c.args) name += a + " ";
            const Outcome o = RunProgram(program, c.args, env, scratch.path());
            EXPECT_EQ(o.status, c.status) << name << o.err;
            EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << name << o.out;
            if (c.status == 0) {
                EXPECT_EQ(o.err, "") << name;
            } else {
                EXPECT_EQ(o.out, "") << name;
                // One line: what is wrong, then the usage.
                EXPECT_EQ(o.err.rfind("brennick: ", 0), 0u) << name << o.err;
                EXPECT_NE(o.err.find(usage), std::string::npos) << name << o.err;
                EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << name << o.err;
            }
        }
    // The help names every switch and the exit statuses.
    const Outcome help = RunProgram(kProgram, {"--help"}, env, scratch.path());
    for (const char* word : {"--run-all FILE", "--run-checked FILE", "--dry-run", "--verify", "--quiet", "--version",
                             "-h, --help", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// The program copied into a directory its user cannot write, started by a
// scheduler: its log settings show which Brennick.ini it read.
class UnwritableProgramDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        fs::permissions(root, fs::perms(0755));
        progDir = root / "prog";
        userDir = root / "user";  // everything the user's runs write goes here
        fs::create_directories(progDir);
        fs::create_directories(root / "src");
        fs::create_directories(userDir);
        fs::permissions(userDir, fs::perms(0777));
        fs::copy_file(kProgram, progDir / "brennick");
        WriteFile(root / "src" / "a.txt", "a");
        list = root / "list.Brennick";
        WriteFile(list, "[BkupDir0001]\r\nBase_BkupFromDir=" + (root / "src").string() +
                            "\r\nBase_BkupToDir=" + (userDir / "dst").string() +
                            "\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=0\r\nBase_MkDir=1\r\nBase_CmpFileTime=0\r\n"
                            "File_NoBkupExt=\r\nPress_PressBkup=0\r\nPress_PressFileName=\r\n"
                            "Press_AutoFileName=0\r\nChecked=1\r\n");
    }
    void TearDown() override { fs::permissions(progDir, fs::perms(0755)); }

    // Write the ini files first: the program's directory is then closed.
    Outcome RunAll(const std::vector<std::string>& env) {
        fs::permissions(progDir, fs::perms(0555));
        return RunProgram(progDir / "brennick", {"--run-all", list.string()}, env, userDir, true);
    }
    std::string IniLoggingTo(const std::string& logName) const {
        return "[LOG]\r\nEnabled=1\r\nPath=" + (userDir / logName).string() + "\r\n";
    }

    testsupport::TempDir scratch{"brennick-location"};
    fs::path root, progDir, userDir, list;
};

TEST_F(UnwritableProgramDir, ASchedulerRunReadsTheUsersFileOrElseTheStartingFile) {
    const fs::path config = userDir / "cfg";
    const std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + userDir.string(),
                                       "XDG_CONFIG_HOME=" + config.string()};
    WriteFile(progDir / "Brennick.ini", IniLoggingTo("start.log"));

    Outcome o = RunAll(env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(userDir / "dst" / "a.txt"));
    EXPECT_TRUE(fs::exists(userDir / "start.log")) << "no file of the user's yet: the starting values";
    EXPECT_FALSE(fs::exists(config)) << "a scheduled run writes no settings";

    WriteFile(config / "Brennick" / "Brennick.ini", IniLoggingTo("own.log"));
    o = RunAll(env);
    EXPECT_TRUE(fs::exists(userDir / "own.log")) << o.err;

    // XDG_CONFIG_HOME unset: the file under ~/.config.
    WriteFile(userDir / ".config" / "Brennick" / "Brennick.ini", IniLoggingTo("home.log"));
    o = RunAll({"PATH=/usr/bin:/bin", "HOME=" + userDir.string()});
    EXPECT_TRUE(fs::exists(userDir / "home.log")) << o.err;
}

// brennick-cli has no window: without a run it says so, and its run is the
// run of brennick, with the same output and the same copy.
TEST(ProgramSwitches, BrennickCliRunsWithoutAWindowAsBrennickDoes) {
    testsupport::TempDir scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path root = scratch.path();
    const std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + root.string(), "QT_QPA_PLATFORM=xcb"};
    Outcome o = RunProgram(kCli, {}, env, root);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("brennick: brennick-cli has no window; a run needs --run-all or --run-checked (usage: ", 0),
              0u)
        << o.err;
    o = RunProgram(kCli, {"list.Brennick"}, env, root);
    EXPECT_EQ(o.status, 2);

    fs::create_directories(root / "src");
    WriteFile(root / "src" / "a.txt", "a");
    const fs::path list = root / "list.Brennick";
    for (const fs::path& program : {kCli, kProgram}) {
        const fs::path dst = root / ("dst-" + program.filename().string());
        WriteFile(list, "[BkupDir0001]\r\nBase_BkupFromDir=" + (root / "src").string() +
                            "\r\nBase_BkupToDir=" + dst.string() + "\r\nBase_MkDir=1\r\nChecked=1\r\n");
        o = RunProgram(program, {"--run-checked", list.string(), "--quiet"}, env, root);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.rfind("brennick: entries run 1, files copied 1, up to date 0", 0), 0u) << o.out;
        EXPECT_EQ(ReadFile(dst / "a.txt"), "a");
    }
}

}  // namespace
