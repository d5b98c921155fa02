// Copy backup against cp -a and rsync -a, side by side in one run.
//
//   copy_bench [WORKDIR]     (default ./copy-bench-data; needs ~1.5 GB free)
//
// Generates 10,000 files of 4 KiB in 100 directories plus four 64 MiB files
// (and a tree a tenth of that size for the memory comparison), then times the
// first copy into fresh destinations and an unchanged second run. Each figure
// is the best of five rounds; dirty pages are synced before every timed run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"

namespace fs = std::filesystem;

namespace {

const int kRounds = 5;

void Fill(std::vector<char>& buf, unsigned long long& state) {
    for (std::size_t i = 0; i + 8 <= buf.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (int k = 0; k < 8; ++k) buf[i + k] = static_cast<char>(state >> (8 * k));
    }
}

void Generate(const fs::path& root, int dirs, int filesPerDir, int bigFiles) {
    if (fs::exists(root / ".complete")) return;
    fs::remove_all(root);
    fs::create_directories(root);
    unsigned long long state = 0x9E3779B97F4A7C15ULL;
    std::vector<char> small(4096);
    for (int d = 0; d < dirs; ++d) {
        fs::path dir = root / ("dir" + std::to_string(d));
        fs::create_directory(dir);
        for (int f = 0; f < filesPerDir; ++f) {
            Fill(small, state);
            std::ofstream(dir / ("file" + std::to_string(f) + ".dat"), std::ios::binary)
                .write(small.data(), static_cast<std::streamsize>(small.size()));
        }
    }
    std::vector<char> chunk(1 << 20);
    for (int b = 0; b < bigFiles; ++b) {
        std::ofstream out(root / ("big" + std::to_string(b) + ".bin"), std::ios::binary);
        for (int m = 0; m < 64; ++m) {
            Fill(chunk, state);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    std::ofstream(root / ".complete") << "generated\n";
}

double Seconds(const std::function<void()>& f) {
    std::system("sync");
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

long MaxRssKiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int RunCopy(const fs::path& src, const fs::path& dst, const fs::path& log, int compare) {
    BackupJob job;
    job.sourceDir = src.string();
    job.destDir = dst.string();
    job.logEnabled = 1;
    job.logPath = log.string();
    job.backupSubDirs = 1;
    job.subDirDepth = -1;
    job.makeDestDir = 1;
    job.compareFileTime = compare;
    return RunBackupJob(job);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "copy-bench-data");
    fs::create_directories(work);
    const fs::path src = work / "src", small = work / "small";
    std::printf("generating trees in %s ...\n", work.c_str());
    Generate(src, 100, 100, 4);
    Generate(small, 10, 100, 0);
    std::fflush(stdout);
    // Warm the page cache so the first tool timed is not the one that reads from disk.
    Shell("cat " + Quote(src) + "/big*.bin >/dev/null; find " + Quote(src) + " -type f -name '*.dat' -exec cat {} + >/dev/null");

    const fs::path log = work / "log.txt";
    const fs::path dCp = work / "dst-cp", dRsync = work / "dst-rsync", dOurs = work / "dst-brennick";

    // Memory: the small tree, then the full one; peak RSS should not follow the tree.
    fs::remove_all(work / "dst-small");
    fs::remove(log);
    long rssBefore = MaxRssKiB();
    RunCopy(small, work / "dst-small", log, 0);
    long rssSmall = MaxRssKiB();

    double cp = 1e9, rsync = 1e9, ours = 1e9, rsync2 = 1e9, ours2 = 1e9;
    auto firstCp = [&] {
        fs::remove_all(dCp);
        double t = Seconds([&] { Shell("cp -a " + Quote(src) + " " + Quote(dCp)); });
        std::printf("  round: cp -a %.3f s\n", t);
        cp = std::min(cp, t);
    };
    auto firstRsync = [&] {
        fs::remove_all(dRsync);
        double t = Seconds([&] { Shell("rsync -a " + Quote(src) + "/ " + Quote(dRsync)); });
        std::printf("  round: rsync -a %.3f s\n", t);
        rsync = std::min(rsync, t);
    };
    auto firstOurs = [&] {
        fs::remove_all(dOurs);
        fs::remove(log);
        double t = Seconds([&] { RunCopy(src, dOurs, log, 0); });
        std::printf("  round: CopyBackup %.3f s\n", t);
        ours = std::min(ours, t);
    };
    // The order rotates, so no tool always gains from running after the others.
    for (int round = 0; round < kRounds; ++round) {
        switch (round % 3) {
            case 0: firstOurs(), firstCp(), firstRsync(); break;
            case 1: firstCp(), firstRsync(), firstOurs(); break;
            default: firstRsync(), firstOurs(), firstCp(); break;
        }
    }
    long rssFull = MaxRssKiB();
    for (int round = 0; round < kRounds; ++round) {
        double t = Seconds([&] { Shell("rsync -a " + Quote(src) + "/ " + Quote(dRsync)); });
        fs::remove(log);
        double u = Seconds([&] { RunCopy(src, dOurs, log, 1); });
        std::printf("  round: unchanged rsync -a %.3f s, CopyBackup %.3f s\n", t, u);
        rsync2 = std::min(rsync2, t);
        ours2 = std::min(ours2, u);
    }
    Shell("diff -r " + Quote(src) + " " + Quote(dOurs) + " >/dev/null || echo 'COPY DIFFERS'");

    std::printf("\nfirst copy (10,000 x 4 KiB in 100 dirs + 4 x 64 MiB), best of 5:\n");
    std::printf("  cp -a        %7.3f s\n", cp);
    std::printf("  rsync -a     %7.3f s\n", rsync);
    std::printf("  CopyBackup   %7.3f s   ratio to cp -a %.2f (goal <= 1.10), to rsync -a %.2f\n",
                ours, ours / cp, ours / rsync);
    std::printf("unchanged second run (compareFileTime 1), best of 5:\n");
    std::printf("  rsync -a     %7.3f s\n", rsync2);
    std::printf("  CopyBackup   %7.3f s   ratio to rsync -a %.2f (goal <= 0.80)\n", ours2,
                ours2 / rsync2);
    std::printf("peak RSS (getrusage): before %ld KiB, after 1,000-file tree %ld KiB, after "
                "10,000-file tree %ld KiB\n",
                rssBefore, rssSmall, rssFull);
    return 0;
}
