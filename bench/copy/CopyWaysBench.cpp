// The ways a small file can be copied without ever leaving a half-written file
// under its name, timed against each other on one thread and on eight (the
// choice in platform/FileSystem.cpp), for a new file and for one that replaces
// a previous copy.
//
//   copy_ways_bench [WORKDIR] [DIRS]   (default ./copy-ways-data, 200 directories)
//
// Source: DIRS directories of 100 files of 0-2 KiB. Each way copies the whole
// tree, a thread taking whole directories as the copy backup's pool does, into
// a fresh destination (new) or over a full copy of it (replace); best of five,
// warm cache, dirty pages synced first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each way writes the data under no name or a temporary one and gives the file its final name
// last. Unnamed and RenameNoReplace fail if that name is taken, so they suit only a fresh
// destination; the other two replace what is there.
enum class Way { Unnamed, RenameAt, RenameNoReplace, UnnamedRenamed };

// Null offsets make each call read and advance both descriptors' own positions, so the loop
// resumes where the last call stopped. A return of 0 is end of file, which an empty source gives
// at once.
bool CopyData(int in, int out) {
    for (;;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

// Copies one file between two open directories, so only bare names are resolved. For "f7" the
// temporary name is ".f7.tmp", in the destination directory, because a rename cannot cross file
// systems.
bool CopyOne(int srcDir, int dstDir, const char* name, Way way) {
    int in = openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    fstat(in, &st);
    const std::string tmp = std::string(".") + name + ".tmp";
    const bool unnamed = way == Way::Unnamed || way == Way::UnnamedRenamed;
    // O_TMPFILE takes a directory and makes a file with no name, which vanishes on close unless
    // linked. O_EXCL makes the named variant fail if the temporary name already exists.
    int out = unnamed ? openat(dstDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, st.st_mode & 0777)
                      : openat(dstDir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    // The copy backup holds a replacing file locked (see WriteBeside.h).
    if (way != Way::Unnamed) flock(out, LOCK_EX);
    bool ok = out >= 0 && CopyData(in, out);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Times are set after the data, since writing would move the modification time again.
    ok = ok && futimens(out, times) == 0;
    close(in);
    if (unnamed) {
        char proc[64];
        // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW links the file
        // itself. The descriptor must stay open until linkat is done.
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
        if (way == Way::Unnamed) {
            ok = ok && linkat(AT_FDCWD, proc, dstDir, name, AT_SYMLINK_FOLLOW) == 0;
        } else {
            // linkat never overwrites, so the file first gets the temporary name and renameat then
            // replaces the old copy in one step.
            ok = ok && linkat(AT_FDCWD, proc, dstDir, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
                 renameat(dstDir, tmp.c_str(), dstDir, name) == 0;
        }
        close(out);
        return ok;
    }
    close(out);
    if (way == Way::RenameAt) return ok && renameat(dstDir, tmp.c_str(), dstDir, name) == 0;
    return ok && renameat2(dstDir, tmp.c_str(), dstDir, name, RENAME_NOREPLACE) == 0;
}

double CopyTree(const fs::path& src, const fs::path& dst, int dirs, Way way, int threads, bool replace) {
    // Removal and sync come before the clock starts, so neither is timed.
    if (!replace) fs::remove_all(dst);
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
    auto t0 = std::chrono::steady_clock::now();
    // When replacing, the directory already exists and this failure is ignored, as with mkdirat
    // below.
    mkdir(dst.c_str(), 0777);
    int droot = open(dst.c_str(), O_RDONLY | O_DIRECTORY);
    int sroot = open(src.c_str(), O_RDONLY | O_DIRECTORY);
    std::atomic<int> next{0};
    auto worker = [&] {
        // fetch_add hands each directory to exactly one thread; a thread stops on drawing a number
        // of dirs or above.
        for (int d; (d = next.fetch_add(1)) < dirs;) {
            const std::string dn = "d" + std::to_string(d);
            mkdirat(droot, dn.c_str(), 0777);
            int sd = openat(sroot, dn.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            int dd = openat(droot, dn.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            for (int f = 0; f < 100; ++f) {
                const std::string fn = "f" + std::to_string(f);
                if (!CopyOne(sd, dd, fn.c_str(), way)) std::fprintf(stderr, "copy failed\n");
            }
            close(sd);
            close(dd);
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too; with one thread the pool stays empty.
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    close(sroot);
    close(droot);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "copy-ways-data");
    // Text that is not a number gives 0, which is raised to 1.
    const int dirs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const fs::path src = work / ("src" + std::to_string(dirs)), dst = work / "dst";
    // Files are generated in ascending order, so the last one present means the tree is complete
    // and can be reused.
    if (!fs::exists(src / ("d" + std::to_string(dirs - 1)) / "f99")) {
        fs::create_directories(src);
        unsigned long long s = 88172645463325252ULL;
        for (int d = 0; d < dirs; ++d) {
            fs::create_directory(src / ("d" + std::to_string(d)));
            for (int f = 0; f < 100; ++f) {
                // The fixed seed gives the same sizes for every new tree; s % 2049 lies in 0 to
                // 2048.
                s ^= s << 13, s ^= s >> 7, s ^= s << 17;
                std::ofstream(src / ("d" + std::to_string(d)) / ("f" + std::to_string(f)))
                    << std::string(s % 2049, 'x');
            }
        }
    }
    struct Case {
        const char* name;
        Way way;
        bool replace;
    } cases[] = {
        {"new: O_TMPFILE + linkat", Way::Unnamed, false},
        {"new: named + renameat", Way::RenameAt, false},
        {"new: named + RENAME_NOREPLACE", Way::RenameNoReplace, false},
        {"replace: named + renameat", Way::RenameAt, true},
        {"replace: O_TMPFILE + linkat + renameat", Way::UnnamedRenamed, true},
    };
    for (int threads : {1, 8}) {
        std::printf("%d thread%s, %d files:\n", threads, threads == 1 ? "" : "s", dirs * 100);
        std::vector<double> best(std::size(cases), 1e9);
        for (int round = 0; round < 5; ++round)
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                // Rotates the order: round 1 runs cases 1, 2, 3, 4, 0.
                const std::size_t k = (i + static_cast<std::size_t>(round)) % std::size(cases);
                // A replace case needs a full copy to overwrite; if its first file is missing, one
                // is made untimed.
                if (cases[k].replace && !fs::exists(dst / "d0/f0"))
                    CopyTree(src, dst, dirs, Way::RenameAt, 8, false);
                best[k] = std::min(best[k], CopyTree(src, dst, dirs, cases[k].way, threads, cases[k].replace));
            }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Indexes into cases: the new ways compare with case 0, the replacing ones with case
            // 3, so reordering the table means changing these.
            const std::size_t base = cases[i].replace ? 3 : 0;
            std::printf("  %-42s %.3f s  (%.2f x %s)\n", cases[i].name, best[i], best[i] / best[base],
                        cases[base].name);
        }
    }
    // The source tree stays for the next run.
    fs::remove_all(dst);
    return 0;
}
