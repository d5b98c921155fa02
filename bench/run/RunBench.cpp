// A run from the window against the headless run, side by side in one run, on
// the copy benchmark's first tree (10,000 x 4 KiB in 100 dirs + 4 x 64 MiB).
//
//   run_bench [WORKDIR] [ROUNDS]   (default ./copy-bench-data and 7; uses or makes WORKDIR/tree-a)
//
// Both go through the same loop over the rows; the window's worker reads each row
// and sets each status text through the user-interface thread, the headless run
// does neither. Goal: the window's run at most 1.05 x the headless one, so those
// per-row calls cost nothing per file. Each run is a child process (the window's
// on the offscreen platform); the figure is the run alone, from the command to
// the frame back with "ﾚﾃﾞｨ", best of kRounds, the order alternating per round.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTrees.h"
#include "engine/BackupJob.h"
#include "res/ResourceIds.h"
#include "run/RunRows.h"
#include "settings/CBrennickDoc.h"
#include "ui/frame/CMainFrame.h"
#include "ui/frame/RunDriver.h"
#include "ui/list/CBrennickView.h"

namespace fs = std::filesystem;
using namespace benchtrees;

namespace {

int kRounds = 7;

struct Setup {
    fs::path src, dst, log, ini;
    int compare = 0;
};

std::unique_ptr<CBrennickDoc> MakeDoc(const Setup& s) {
    auto doc = std::make_unique<CBrennickDoc>(s.ini.string());
    doc->LOG_Enabled = 1;
    doc->LOG_Path = s.log.string();
    return doc;
}

std::unique_ptr<BackupEntry> MakeEntry(const Setup& s) {
    auto entry = std::make_unique<BackupEntry>();
    entry->Base_BkupFromDir = s.src.string();
    entry->Base_BkupToDir = s.dst.string();
    entry->Base_BkupSubDir = 1;
    entry->Base_SubDirDepth = -1;
    entry->Base_MkDir = 1;
    entry->Base_CmpFileTime = s.compare;
    entry->Checked = 1;
    return entry;
}

// Seconds the engine's job took in the last run of this process.
double g_jobSeconds = 0;

int TimedJob(const BackupJob& job, JobReport& report, LogWatcher* watcher) {
    const auto t0 = std::chrono::steady_clock::now();
    const int result = RunBackupJob(job, report, watcher);
    g_jobSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return result;
}

double Headless(const Setup& s) {
    std::unique_ptr<CBrennickDoc> doc = MakeDoc(s);
    doc->RegisterEntry(CBrennickDoc::EntryKey(1), MakeEntry(s));
    const std::vector<EntryRow> rows{EntryRow{s.src.string(), s.dst.string(), true}};
    std::atomic<int> stop{0};
    RunCallbacks callbacks;
    callbacks.status = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    callbacks.runJob = [](const BackupJob& job, JobReport& report) { return TimedJob(job, report, nullptr); };
    const auto t0 = std::chrono::steady_clock::now();
    RunRows(*doc, *doc, rows, RunTake::All, stop, callbacks);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Window(const Setup& s, bool withRow = true) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "run_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto* frame = new CMainFrame(MakeDoc(s));
    frame->LoadFrame();
    frame->InitialUpdateFrame();
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame)) std::fprintf(stderr, "the window was not shown\n");
    if (withRow) {
        frame->GetActiveView()->AppendEntryRow(s.src.string(), s.dst.string(), 1);
        frame->GetActiveDocument()->RegisterEntry(CBrennickDoc::EntryKey(1), MakeEntry(s));
    }
    frame->Runs()->runJob = TimedJob;
    QElapsedTimer timer;
    timer.start();
    frame->OnCmdMsg(ID_RUN_ALL);
    while (frame->Runs()->GetState() != RunDriver::State::Idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    delete frame;
    return seconds;
}

struct Timing {
    double run = 1e9;  // from the command to the end of the run
    double job = 1e9;  // the engine's job alone
    void Take(const Timing& t) {
        run = std::min(run, t.run);
        job = std::min(job, t.job);
    }
};

// Runs f in a child process and hands back what it measured.
Timing InChild(const std::function<double()>& f) {
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
    int fds[2];
    if (pipe(fds) != 0) return Timing();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Timing t;
        t.run = f();
        t.job = g_jobSeconds;
        if (write(fds[1], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Timing t;
    if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = Timing();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "copy-bench-data");
    if (argc > 2) kRounds = std::max(1, std::atoi(argv[2]));
    fs::create_directories(work);
    Setup s;
    s.src = work / "tree-a";
    s.dst = work / "dst-run";
    s.log = work / "run-log.txt";
    s.ini = work / "run-Brennick.ini";
    std::printf("generating %s ...\n", s.src.c_str());
    std::fflush(stdout);
    GenerateA(s.src);
    if (std::system(("find '" + s.src.string() + "' -type f -exec cat {} + >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "warming the cache failed\n");

    // What a run from the window costs whatever its rows: the thread, the stop
    // dialog shown, the frame minimised and back.
    double empty = 1e9;
    for (int round = 0; round < kRounds; ++round) empty = std::min(empty, InChild([&] { return Window(s, false); }).run);
    std::printf("a run from the window over an empty list: %.4f s\n", empty);

    for (int compare : {0, 1}) {
        s.compare = compare;
        Timing headlessBest, windowBest;
        auto headless = [&] {
            if (compare == 0) fs::remove_all(s.dst);
            fs::remove(s.log);
            headlessBest.Take(InChild([&] { return Headless(s); }));
        };
        auto window = [&] {
            if (compare == 0) fs::remove_all(s.dst);
            fs::remove(s.log);
            windowBest.Take(InChild([&] { return Window(s); }));
        };
        if (compare == 1) headless();  // the unchanged re-run needs a copy to compare with
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                headless();
                window();
            } else {
                window();
                headless();
            }
        }
        std::printf("%s, log on, best of %d:\n", compare ? "unchanged re-run (every file \"005\")" : "first copy",
                    kRounds);
        std::printf("  headless run    %7.3f s, its job %7.3f s\n", headlessBest.run, headlessBest.job);
        std::printf("  from the window %7.3f s, its job %7.3f s  | %.3f x headless (goal <= 1.05), the job %.3f x\n",
                    windowBest.run, windowBest.job, windowBest.run / headlessBest.run,
                    windowBest.job / headlessBest.job);
        std::fflush(stdout);
    }
    fs::remove_all(s.dst);
    fs::remove(s.log);
    return 0;
}
