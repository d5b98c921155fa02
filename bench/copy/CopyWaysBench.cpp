// The ways a small file can be copied without ever leaving a half-written file
// under its name, timed against each other (the choice in platform/FileSystem.cpp).
//
//   copy_ways_bench [WORKDIR]   (default ./copy-ways-data)
//
// Source: 10,000 files of 0-2 KiB in 100 directories. Each way copies the whole
// tree into a fresh destination; best of five, warm cache, dirty pages synced first.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Publish { Unnamed, RenameAt, RenameNoReplace };
enum class Data { CopyFileRange, SendFile, ReadWrite };

bool CopyData(int in, int out, Data how) {
    static char buf[1 << 16];
    for (;;) {
        ssize_t n;
        if (how == Data::CopyFileRange)
            n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        else if (how == Data::SendFile)
            n = sendfile(out, in, nullptr, 1 << 30);
        else {
            n = read(in, buf, sizeof buf);
            if (n > 0 && write(out, buf, static_cast<std::size_t>(n)) != n) return false;
        }
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

bool CopyOne(int srcDir, int dstDir, const char* name, Publish publish, Data data) {
    int in = openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    fstat(in, &st);
    std::string tmp = std::string(".") + name + ".tmp";
    int out = publish == Publish::Unnamed
                  ? openat(dstDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, st.st_mode & 0777)
                  : openat(dstDir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    bool ok = out >= 0 && CopyData(in, out, data);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && futimens(out, times) == 0;
    close(in);
    if (publish == Publish::Unnamed) {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
        ok = ok && linkat(AT_FDCWD, proc, dstDir, name, AT_SYMLINK_FOLLOW) == 0;
        close(out);
        return ok;
    }
    close(out);
    if (publish == Publish::RenameAt) return ok && renameat(dstDir, tmp.c_str(), dstDir, name) == 0;
    return ok && renameat2(dstDir, tmp.c_str(), dstDir, name, RENAME_NOREPLACE) == 0;
}

double CopyTree(const fs::path& src, const fs::path& dst, Publish publish, Data data) {
    fs::remove_all(dst);
    std::system("sync");
    auto t0 = std::chrono::steady_clock::now();
    mkdir(dst.c_str(), 0777);
    int droot = open(dst.c_str(), O_RDONLY | O_DIRECTORY);
    int sroot = open(src.c_str(), O_RDONLY | O_DIRECTORY);
    for (int d = 0; d < 100; ++d) {
        std::string dn = "d" + std::to_string(d);
        mkdirat(droot, dn.c_str(), 0777);
        int sd = openat(sroot, dn.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        int dd = openat(droot, dn.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        for (int f = 0; f < 100; ++f) {
            std::string fn = "f" + std::to_string(f);
            if (!CopyOne(sd, dd, fn.c_str(), publish, data)) std::fprintf(stderr, "copy failed\n");
        }
        close(sd);
        close(dd);
    }
    close(sroot);
    close(droot);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::absolute(argc > 1 ? argv[1] : "copy-ways-data");
    const fs::path src = work / "src", dst = work / "dst";
    if (!fs::exists(src / "d99/f99")) {
        fs::create_directories(src);
        unsigned long long s = 88172645463325252ULL;
        for (int d = 0; d < 100; ++d) {
            fs::create_directory(src / ("d" + std::to_string(d)));
            for (int f = 0; f < 100; ++f) {
                s ^= s << 13, s ^= s >> 7, s ^= s << 17;
                std::ofstream(src / ("d" + std::to_string(d)) / ("f" + std::to_string(f)))
                    << std::string(s % 2049, 'x');
            }
        }
    }
    struct Way {
        const char* name;
        Publish publish;
        Data data;
    } ways[] = {
        {"O_TMPFILE + linkat, copy_file_range", Publish::Unnamed, Data::CopyFileRange},
        {"named + renameat, copy_file_range", Publish::RenameAt, Data::CopyFileRange},
        {"named + RENAME_NOREPLACE, copy_file_range", Publish::RenameNoReplace, Data::CopyFileRange},
        {"named + renameat, sendfile", Publish::RenameAt, Data::SendFile},
        {"named + renameat, read/write", Publish::RenameAt, Data::ReadWrite},
        {"O_TMPFILE + linkat, read/write", Publish::Unnamed, Data::ReadWrite},
    };
    std::vector<double> best(std::size(ways), 1e9);
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < std::size(ways); ++i) {
            std::size_t k = (i + static_cast<std::size_t>(round)) % std::size(ways);
            best[k] = std::min(best[k], CopyTree(src, dst, ways[k].publish, ways[k].data));
        }
    for (std::size_t i = 0; i < std::size(ways); ++i)
        std::printf("%-44s %.3f s  (%.2f x the first)\n", ways[i].name, best[i], best[i] / best[0]);
    fs::remove_all(dst);
    return 0;
}
