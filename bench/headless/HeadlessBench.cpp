// What the headless run's switches cost, measured on the real program:
//
//   headless_bench [WORKDIR] [TREES]   (default ./headless-bench-data and "ab")
//
// Trees as the copy benchmark makes them: (a) 10,000 x 4 KiB in 100 directories
// + 4 x 64 MiB; (b) 100,000 files of 0-2 KiB in 1,000 directories.
// - progress: a run with standard error on a pseudo-terminal (the progress
//   line on) against the same run with it on a pipe (off); first copy and
//   unchanged re-run. Goal: at most 1.02 x.
// - verify: a first copy with --verify against one without, warm caches.
//   Goal: at most 1.6 x.
// - dry run: --dry-run over the unchanged tree against rsync -an. Goal: at
//   most 1.0 x.
// Each figure is the best of kRounds, the order rotating per round; every run
// is a child process, timed from its start to its exit.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTrees.h"

namespace fs = std::filesystem;
using namespace benchtrees;

namespace {

const int kRounds = 5;

enum class Err { Pipe, Terminal };

// Runs args in a child with standard output to /dev/null and standard error
// to a pipe or a pseudo-terminal (drained here); returns the wall time.
double Time(const std::vector<std::string>& args, Err err = Err::Pipe) {
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
    int rd = -1, wr = -1;
    if (err == Err::Terminal) {
        if (openpty(&rd, &wr, nullptr, nullptr, nullptr) != 0) std::perror("openpty");
    } else {
        int p[2];
        if (pipe(p) != 0) std::perror("pipe");
        rd = p[0];
        wr = p[1];
    }
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(wr, 2);
        close(rd);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(wr);
    char buf[4096];
    while (read(rd, buf, sizeof buf) > 0) {
    }
    close(rd);
    int status = 0;
    waitpid(pid, &status, 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::fprintf(stderr, "run failed: %s\n", args[0].c_str());
    return wall;
}

struct Best {
    double wall = 1e9;
    void Take(double w) { wall = std::min(wall, w); }
};

void Print(const char* what, const Best& b, const Best* base, const char* baseName) {
    std::printf("  %-34s %8.3f s", what, b.wall);
    if (base) std::printf("  | %.3f x %s", b.wall / base->wall, baseName);
    std::printf("\n");
}

void Bench(const char* title, const fs::path& src, const fs::path& work, const fs::path& program) {
    std::printf("\n== %s ==\n", title);
    std::fflush(stdout);
    if (std::system(("find '" + src.string() + "' -type f -exec cat {} + >/dev/null 2>&1").c_str()) != 0) {
    }
    const fs::path dst = work / "dst", rsyncDst = work / "dst-rsync";
    auto settings = [&](int compare) {
        const fs::path file = work / (compare ? "again.Brennick" : "first.Brennick");
        std::ofstream(file, std::ios::binary)
            << "[BkupDir0001]\r\nBase_BkupFromDir=" << src.string() << "\r\nBase_BkupToDir=" << dst.string()
            << "\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=-1\r\nBase_MkDir=1\r\nBase_CmpFileTime=" << compare
            << "\r\nFile_NoBkupExt=\r\nPress_PressBkup=0\r\nChecked=1\r\n";
        return file.string();
    };
    const std::string first = settings(0), again = settings(1);
    const std::string p = program.string();
    const fs::path log = work / "bench.log";

    Best plain, progress, verify;
    auto fresh = [&] {
        fs::remove_all(dst);
        fs::remove(log);
    };
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::function<void()>> runs = {
            [&] { fresh(), plain.Take(Time({p, "--run-all", first})); },
            [&] { fresh(), progress.Take(Time({p, "--run-all", first}, Err::Terminal)); },
            [&] { fresh(), verify.Take(Time({p, "--run-all", first, "--verify"})); },
        };
        std::rotate(runs.begin(), runs.begin() + round % 3, runs.end());
        for (auto& r : runs) r();
    }
    std::printf(" first copy, best of %d:\n", kRounds);
    Print("no terminal", plain, nullptr, "");
    Print("progress on a terminal", progress, &plain, "no terminal (goal <= 1.02)");
    Print("--verify", verify, &plain, "without (goal <= 1.6)");

    // Unchanged tree: the copy made last above is the backup.
    Best plainAgain, progressAgain, dry, rsyncDry;
    if (std::system(("rsync -a '" + src.string() + "/' '" + rsyncDst.string() + "'").c_str()) != 0) {
    }
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::function<void()>> runs = {
            [&] { fs::remove(log), plainAgain.Take(Time({p, "--run-all", again})); },
            [&] { fs::remove(log), progressAgain.Take(Time({p, "--run-all", again}, Err::Terminal)); },
            [&] { dry.Take(Time({p, "--run-all", again, "--dry-run"})); },
            [&] { rsyncDry.Take(Time({"rsync", "-an", src.string() + "/", rsyncDst.string()})); },
        };
        std::rotate(runs.begin(), runs.begin() + round % 4, runs.end());
        for (auto& r : runs) r();
    }
    std::printf(" unchanged tree, best of %d:\n", kRounds);
    Print("re-run, no terminal", plainAgain, nullptr, "");
    Print("re-run, progress on a terminal", progressAgain, &plainAgain, "no terminal (goal <= 1.02)");
    Print("rsync -an", rsyncDry, nullptr, "");
    Print("--dry-run", dry, &rsyncDry, "rsync -an (goal <= 1.0)");
    fs::remove_all(dst);
    fs::remove_all(rsyncDst);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "headless-bench-data");
    const std::string trees = argc > 2 ? argv[2] : "ab";
    fs::create_directories(work / "bin");
    // The program beside its own Brennick.ini with the log on.
    const fs::path program = work / "bin" / "brennick";
    fs::copy_file(fs::path(BRENNICK_PROGRAM), program, fs::copy_options::overwrite_existing);
    std::ofstream(work / "bin" / "Brennick.ini", std::ios::binary)
        << "[LOG]\r\nEnabled=1\r\nPath=" << (work / "bench.log").string() << "\r\n";
    std::printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    for (char t : trees) {
        const fs::path src = work / (std::string("tree-") + t);
        std::printf("generating %s ...\n", src.c_str());
        std::fflush(stdout);
        if (t == 'a')
            GenerateA(src);
        else
            GenerateB(src);
        if (t == 'a') Bench("(a) 10,000 x 4 KiB in 100 dirs + 4 x 64 MiB", src, work, program);
        if (t == 'b') Bench("(b) 100,000 files of 0-2 KiB in 1,000 dirs", src, work, program);
    }
    return 0;
}
