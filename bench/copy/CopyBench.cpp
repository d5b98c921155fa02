// Copy backup against cp -a, eight cp -a at once and rsync -a, side by side in
// one run, warm and cold, on five trees.
//
//   copy_bench [WORKDIR] [TREES] [warm|cold|both]   (default ./copy-bench-data, "abcd", both)
//   copy_bench --once SRC DST THREADS COMPARE [LOG]   (one run, for a profiler; 0 threads = default)
//
// Trees: (a) 10,000 x 4 KiB in 100 directories + 4 x 64 MiB; (b) 100,000 files of
// 0-2 KiB in 1,000 directories; (c) a copy of /usr/share and /usr/include; (d) a
// 200-level deep tree; (e) 1,000,000 files of 0-2 KiB in 10,000 directories (not
// in the default set: ~5 GB and long to make). Every run is a child process
// timed with wait4(), so wall time, CPU time (user + system) and peak RSS are
// those of that run alone. Each figure is the best of kRounds; the order of the
// tools rotates per round. Warm: the source is read once before a tree's runs.
// Cold: the page cache is dropped before every timed run (root only).
#include <sys/resource.h>
#include <sys/time.h>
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
#include <vector>

#include "bench/BenchTrees.h"
#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#if __has_include("engine/CopyThreads.h")
#include "engine/CopyThreads.h"
#define HAVE_THREAD_HOOK 1
#endif

namespace fs = std::filesystem;
using namespace benchtrees;

namespace {

const int kRounds = 3;

struct Figure {
    double wall = 1e9, cpu = 1e9;
    long rssKiB = 0;
    void Take(const Figure& f) {
        wall = std::min(wall, f.wall);
        cpu = std::min(cpu, f.cpu);
        rssKiB = std::max(rssKiB, f.rssKiB);
    }
};

void Shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void GenerateC(const fs::path& root) {
    if (!Begin(root)) return;
    Shell("cp -a /usr/share " + Quote(root / "share") + " && cp -a /usr/include " + Quote(root / "include"));
    Done(root);
}

void GenerateE(const fs::path& root) {
    if (!Begin(root)) return;
    for (int d = 0; d < 10000; ++d) {
        fs::path dir = root / ("dir" + std::to_string(d));
        fs::create_directory(dir);
        for (int f = 0; f < 100; ++f) WriteRandom(dir / ("file" + std::to_string(f) + ".dat"), Next() % 2049);
    }
    Done(root);
}

void GenerateD(const fs::path& root) {
    if (!Begin(root)) return;
    fs::path dir = root;
    for (int level = 0; level < 200; ++level) {
        dir /= "level" + std::to_string(level);
        fs::create_directory(dir);
        for (int f = 0; f < 5; ++f) WriteRandom(dir / ("f" + std::to_string(f)), 1024);
    }
    Done(root);
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

bool cold = false;

// Empties the page cache (written back first), so the next run reads every
// directory, status and byte from the disk.
bool DropCaches() {
    Shell("sync");
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

// Runs f in a child process and measures that child alone.
Figure Measure(const std::function<void()>& f) {
    Shell("sync");
    if (cold) DropCaches();
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        f();
        _exit(0);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Figure fig;
    fig.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fig.cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    fig.rssKiB = ru.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "child failed\n");
    return fig;
}

void Exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void RunCopy(const fs::path& src, const fs::path& dst, const fs::path& log, int compare, int threads) {
#ifdef HAVE_THREAD_HOOK
    testhooks::SetCopyThreads(threads);
#else
    (void)threads;
#endif
    BackupJob job;
    job.sourceDir = src.string();
    job.destDir = dst.string();
    job.logEnabled = log.empty() ? 0 : 1;
    job.logPath = log.string();
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    job.compareFileTime = compare;
    RunBackupJob(job);
}

// Every regular file of the tree, sorted, for the 1 % that changes.
std::vector<fs::path> Files(const fs::path& root) {
    std::vector<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.symlink_status().type() == fs::file_type::regular && e.path().filename() != ".complete")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

void Print(const char* what, const Figure& f, const Figure* base, const char* baseName) {
    std::printf("  %-28s wall %8.3f s  cpu %8.3f s  rss %7ld KiB", what, f.wall, f.cpu, f.rssKiB);
    if (base) std::printf("  | %.2f x wall, %.2f x cpu of %s", f.wall / base->wall, f.cpu / base->cpu, baseName);
    std::printf("\n");
}

// Eight cp -a at once over the top-level entries of src (over the second
// level where the top holds fewer than eight), the fastest plain parallel copy.
std::string ParallelCp(const fs::path& src, const fs::path& dst) {
    std::size_t top = 0;
    for (auto it = fs::directory_iterator(src); it != fs::directory_iterator(); ++it) ++top;
    if (top >= 8)
        return "mkdir -p " + Quote(dst) + " && cd " + Quote(src) + " && ls -A | xargs -d '\\n' -P 8 -I{} cp -a {} " +
               Quote(dst) + "/";
    // The top-level directories are made first (their own times are not kept).
    return "mkdir -p " + Quote(dst) + " && cd " + Quote(src) +
           " && find . -mindepth 1 -maxdepth 1 -type d -exec mkdir -p " + Quote(dst) + "/{} ';' && " +
           "{ find . -mindepth 1 -maxdepth 1 ! -type d -printf '%P\\n'; find . -mindepth 2 -maxdepth 2 -printf '%P\\n'; } " +
           "| xargs -d '\\n' -P 8 -I{} cp -a {} " + Quote(dst) + "/{}";
}

void Bench(const char* title, const fs::path& src, const fs::path& work) {
    std::printf("\n== %s, %s cache ==\n", title, cold ? "cold" : "warm");
    std::fflush(stdout);
    // Warm: the whole source is read once, so no tool pays for a cold cache.
    if (!cold) Shell("find " + Quote(src) + " -type f -exec cat {} + >/dev/null 2>&1");
    const fs::path log = work / "log.txt";
    const fs::path dCp = work / "dst-cp", dCp8 = work / "dst-cp8", dRsync = work / "dst-rsync",
                   d1 = work / "dst-one", dN = work / "dst-par";
    Figure cp, cp8, rsyncFirst, one, par;
    auto runCp = [&] {
        fs::remove_all(dCp);
        cp.Take(Measure([&] { Exec({"cp", "-a", src.string(), dCp.string()}); }));
        fs::remove_all(dCp8);
        cp8.Take(Measure([&] { Exec({"sh", "-c", ParallelCp(src, dCp8)}); }));
    };
    auto runRsync = [&] {
        fs::remove_all(dRsync);
        rsyncFirst.Take(Measure([&] { Exec({"rsync", "-a", src.string() + "/", dRsync.string()}); }));
    };
    auto runOne = [&] {
        fs::remove_all(d1);
        fs::remove(log);
        one.Take(Measure([&] { RunCopy(src, d1, log, 0, 1); }));
    };
    auto runPar = [&] {
        fs::remove_all(dN);
        fs::remove(log);
        par.Take(Measure([&] { RunCopy(src, dN, log, 0, 0); }));
    };
    for (int round = 0; round < kRounds; ++round) {
        switch (round % 4) {
            case 0: runOne(), runCp(), runPar(), runRsync(); break;
            case 1: runCp(), runPar(), runRsync(), runOne(); break;
            case 2: runPar(), runRsync(), runOne(), runCp(); break;
            default: runRsync(), runOne(), runCp(), runPar(); break;
        }
    }
    std::printf(" first copy (log on), best of %d:\n", kRounds);
    Print("cp -a", cp, nullptr, "");
    Print("8 x cp -a", cp8, &cp, "cp -a");
    Print("rsync -a", rsyncFirst, &cp, "cp -a");
    Print("CopyBackup, 1 thread", one, &cp, "cp -a");
    Print("CopyBackup, parallel", par, &cp, "cp -a");
    Print("CopyBackup, parallel", par, &cp8, "8 x cp -a");
    Shell("diff -r --no-dereference " + Quote(src) + " " + Quote(dCp8) + " >/dev/null || echo '  COPY DIFFERS (8 x cp -a)'");
    fs::remove_all(dCp8);

    // Unchanged re-run: log on and off against rsync -a over its own copy.
    Figure rs, on, off;
    for (int round = 0; round < kRounds; ++round) {
        rs.Take(Measure([&] { Exec({"rsync", "-a", src.string() + "/", dRsync.string()}); }));
        fs::remove(log);
        on.Take(Measure([&] { RunCopy(src, dN, log, 1, 0); }));
        off.Take(Measure([&] { RunCopy(src, dN, fs::path(), 1, 0); }));
    }
    std::printf(" unchanged re-run, best of %d:\n", kRounds);
    Print("rsync -a", rs, nullptr, "");
    Print("CopyBackup, log on", on, &rs, "rsync -a");
    Print("CopyBackup, log off", off, &rs, "rsync -a");
    std::printf("  log on / log off: %.3f wall\n", on.wall / off.wall);

    Shell("diff -r --no-dereference " + Quote(src) + " " + Quote(d1) + " >/dev/null || echo '  COPY DIFFERS (one thread)'");
    if (cold) {
        for (const fs::path& d : {dCp, dRsync, d1, dN}) fs::remove_all(d);
        std::fflush(stdout);
        return;
    }

    // After 1 % changed: every hundredth file rewritten, a fresh set each round.
    // The list is made in a child, so the measured children (forked from this
    // process) do not start with its memory.
    Figure rs1, on1;
    for (int round = 0; round < kRounds; ++round) {
        Measure([&] {
            std::vector<fs::path> files = Files(src);
            for (std::size_t i = static_cast<std::size_t>(round); i < files.size(); i += 100)
                std::ofstream(files[i], std::ios::binary | std::ios::app) << "changed";
        });
        rs1.Take(Measure([&] { Exec({"rsync", "-a", src.string() + "/", dRsync.string()}); }));
        fs::remove(log);
        on1.Take(Measure([&] { RunCopy(src, dN, log, 1, 0); }));
    }
    std::printf(" re-run after 1 %% changed, log on, best of %d:\n", kRounds);
    Print("rsync -a", rs1, nullptr, "");
    Print("CopyBackup", on1, &rs1, "rsync -a");

    Shell("diff -r --no-dereference " + Quote(src) + " " + Quote(dN) + " >/dev/null || echo '  COPY DIFFERS (parallel)'");
    for (const fs::path& d : {dCp, dRsync, d1, dN}) fs::remove_all(d);
    std::fflush(stdout);
}

// The first copy made durable (the copy, then its file system synced) against
// one dd conv=fsync of as many bytes: how near the copy comes to the disk's
// own speed.
void BenchSynced(const fs::path& src, const fs::path& work) {
    std::printf("\n== synced first copy of %s, %s cache ==\n", src.filename().c_str(), cold ? "cold" : "warm");
    std::uintmax_t bytes = 0;
    for (auto& e : fs::recursive_directory_iterator(src))
        if (e.is_regular_file()) bytes += e.file_size();
    const fs::path blob = work / "synced-bytes", dd = work / "dst-dd", dN = work / "dst-par";
    if (!fs::exists(blob) || fs::file_size(blob) != bytes) {
        fs::remove(blob);
        WriteRandom(blob, static_cast<std::size_t>(bytes));
    }
    if (!cold) Shell("cat " + Quote(blob) + " >/dev/null; find " + Quote(src) + " -type f -exec cat {} + >/dev/null 2>&1");
    Figure ddFig, ours;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(dd);
        fs::remove_all(dN);
        auto runDd = [&] {
            ddFig.Take(Measure([&] {
                Exec({"dd", "if=" + blob.string(), "of=" + dd.string(), "bs=1M", "conv=fsync", "status=none"});
            }));
        };
        auto runOurs = [&] {
            ours.Take(Measure([&] {
                RunCopy(src, dN, fs::path(), 0, 0);
                Exec({"sync", "-f", dN.string()});
            }));
        };
        if (round % 2) runDd(), runOurs(); else runOurs(), runDd();
    }
    std::printf(" %.1f MB, best of %d:\n", static_cast<double>(bytes) / 1e6, kRounds);
    Print("dd conv=fsync", ddFig, nullptr, "");
    Print("CopyBackup + sync", ours, &ddFig, "dd conv=fsync");
    fs::remove(dd);
    fs::remove_all(dN);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // One run alone, for a profiler: copy_bench --once SRC DST THREADS COMPARE [LOG]
    if (argc >= 6 && std::string(argv[1]) == "--once") {
        RunCopy(argv[2], argv[3], argc > 6 ? fs::path(argv[6]) : fs::path(), std::atoi(argv[5]),
                std::atoi(argv[4]));
        return 0;
    }
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "copy-bench-data");
    const std::string trees = argc > 2 ? argv[2] : "abcd";
    const std::string caches = argc > 3 ? argv[3] : "both";
    fs::create_directories(work);
    std::vector<bool> modes;
    if (caches != "cold") modes.push_back(false);
    if (caches != "warm") {
        if (DropCaches())
            modes.push_back(true);
        else
            std::printf("cold runs skipped: dropping the page cache needs root\n");
    }
    std::printf("cores: %ld; each figure is one child process (wall, user+system CPU, peak RSS)\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    for (char t : trees) {
        const fs::path src = work / (std::string("tree-") + t);
        std::printf("generating %s ...\n", src.c_str());
        std::fflush(stdout);
        const char* title = nullptr;
        switch (t) {
            case 'a': GenerateA(src); title = "(a) 10,000 x 4 KiB in 100 dirs + 4 x 64 MiB"; break;
            case 'b': GenerateB(src); title = "(b) 100,000 files of 0-2 KiB in 1,000 dirs"; break;
            case 'c': GenerateC(src); title = "(c) copy of /usr/share + /usr/include"; break;
            case 'd': GenerateD(src); title = "(d) 200-level deep tree, 5 x 1 KiB per level"; break;
            case 'e': GenerateE(src); title = "(e) 1,000,000 files of 0-2 KiB in 10,000 dirs"; break;
            default: break;
        }
        if (!title) continue;
        for (bool c : modes) {
            cold = c;
            Bench(title, src, work);
            if (t == 'a') BenchSynced(src, work);
        }
    }
    return 0;
}
