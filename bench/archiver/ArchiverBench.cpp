// Archives several trees with libUnLha32.so (verb a, through Unlha, as the program calls it)
// and with the tools it is measured against, each in a child process of its own, and prints
// sizes, wall and CPU times and peak memory side by side.
//
// Usage: archiver_bench [--lib PATH] [--runs N] [--only NAME] [--keep]
//   sets: qtcore (QtCore headers + libQt6Core.so), headers (the system's C and C++ headers),
//   randtext (1 MiB of random bytes, then 40 MiB of text, in one file), mixed1g (one 1 GiB
//   file of mixed content), random400 (400 files of random bytes), small20k (20,000 small
//   files), small100k (100,000 small files under a soft limit of 256 open files).
#include <dlfcn.h>
#include <malloc.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using UnlhaFn = int (*)(void*, const char*, char*, unsigned long);

// Times are in seconds and maxRssKb in KiB. ok stays false until a child has exited with 0, so a
// Measure that was never filled in counts as failed.
struct Measure {
    double wall = 0, cpu = 0;
    long maxRssKb = 0;
    uintmax_t size = 0;
    bool ok = false;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The soft limit of open files the children run under; 0 leaves it as it is.
rlim_t openFileLimit = 0;

// Runs body in a child (on CPU 0 alone when oneCore) and measures it.
Measure inChild(bool oneCore, const std::function<int()>& body) {
    // The child sets its own limits, runs body and leaves with its result as exit status; the
    // parent only waits. The wall time therefore includes the fork and, for a body that calls
    // exec, the start of the new program.
    Measure m;
    const double t0 = now();
    pid_t pid = fork();
    if (pid == 0) {
        if (openFileLimit) {
            struct rlimit rl {};
            getrlimit(RLIMIT_NOFILE, &rl);
            // Held to the hard limit, which a soft limit may not exceed. The setting survives
            // exec, so the measured program runs under it.
            rl.rlim_cur = std::min(openFileLimit, rl.rlim_max);
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        if (oneCore) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        // _exit skips the exit handlers and the flush of stdio, so report lines still buffered in
        // the parent are not printed a second time by the child.
        _exit(body());
    }
    int status = 0;
    struct rusage ru {};
    // wait4 returns the usage of this one child, with the descendants it has waited for, so rows
    // do not add up over the children run before.
    wait4(pid, &status, 0, &ru);
    m.wall = now() - t0;
    // User and system time of all threads together: four threads busy for 1 s give about 4 s of
    // cpu to 1 s of wall.
    m.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    m.maxRssKb = ru.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Returns only on failure, with 126 when the directory cannot be entered and 127 when the program
// cannot be started, and inChild turns either into a failed row. args is a copy, so the pointers
// in argv stay valid up to the exec.
int execIn(const fs::path& dir, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // From here on relative paths are looked up from dir, for the program name as well as for its
    // arguments.
    if (chdir(dir.c_str()) != 0) return 126;
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
    execvp(argv[0], argv.data());
    return 127;
}

std::string libPath, self;

// Set in a child started with --child-nosync: the library's syncs return at once, so that a
// row can show what waiting for the disk costs (such an archive would not survive a crash).
bool skipSync = false;

}  // namespace

// Being defined in the program itself, this comes before libc's fsync in the symbol search, so a
// library loaded later calls it, provided the program exports the symbol. RTLD_NEXT then finds the
// real function, which is looked up once, at the first call that needs it.
extern "C" int fsync(int fd) {
    if (skipSync) return 0;
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (skipSync) return 0;
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

// Stood in for like the other two, so that the rows without sync do not pay for early write-back
// either.
extern "C" int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags) {
    if (skipSync) return 0;
    static auto real = reinterpret_cast<int (*)(int, off64_t, off64_t, unsigned int)>(dlsym(RTLD_NEXT, "sync_file_range"));
    return real(fd, offset, nbytes, flags);
}

namespace {

// The library runs in a process image of its own (this program, started again), so that its
// peak memory is its own.
int runLibrary(const std::string& lib, const std::string& out, const std::string& tree) {
    // A library that cannot be loaded gives exit status 1, which the parent shows as a failed row.
    void* h = dlopen(lib.c_str(), RTLD_NOW);
    if (!h) return 1;
    auto unlha = reinterpret_cast<UnlhaFn>(dlsym(h, "Unlha"));
    std::vector<char> report(1 << 16);
    // With out = /o/t.lzh and tree = /t the command is: a -d1 "/o/t.lzh" "/t\" followed by a
    // space. The quotes keep paths with spaces whole.
    const std::string cmd = "a -d1 \"" + out + "\" \"" + tree + "\\\" ";
    return unlha(nullptr, cmd.c_str(), report.data(), report.size());
}

Measure lzh(const fs::path& tree, const fs::path& out, bool oneCore, bool noSync = false) {
    // Without this, the library would find an archive from the run before, and a failed run could
    // report that file's size.
    fs::remove(out);
    Measure m = inChild(oneCore, [&] {
        // Together with the program name these make five arguments, the count main checks before
        // it acts as a child.
        return execIn(tree, {self, noSync ? "--child-nosync" : "--child", libPath, out.string(), tree.string()});
    });
    if (fs::exists(out)) m.size = fs::file_size(out);
    return m;
}

// out may be a file, a directory as cp makes it, or empty when there is nothing to size. What an
// earlier run left is removed before the clock starts, so the removal is not measured.
Measure tool(const fs::path& tree, const fs::path& out, bool oneCore, std::vector<std::string> args) {
    if (!out.empty()) fs::remove_all(out);
    Measure m = inChild(oneCore, [&] { return execIn(tree, args); });
    if (!out.empty() && fs::exists(out)) {
        if (fs::is_directory(out)) {
            // For a copied tree the size is the sum of its regular files.
            for (auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) m.size += e.file_size();
        } else {
            m.size = fs::file_size(out);
        }
    }
    return m;
}

std::vector<std::string> topNames(const fs::path& tree) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(tree)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorting hands the tool the same arguments in each
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

Measure best(int runs, const std::function<Measure()>& f) {
    // A child's peak counts the pages it inherits, so this process hands back what it freed;
    // and a tree just written is on the disk first, as a user's files are.
    malloc_trim(0);
    ::sync();
    // Keeps the run with the shortest wall time as a whole: cpu, memory and size come from that
    // same run and are not minima of their own. The test for i == 0 is needed because b starts
    // with a wall time of 0.
    Measure b;
    for (int i = 0; i < runs; ++i) {
        Measure m = f();
        if (i == 0 || m.wall < b.wall) b = m;
    }
    return b;
}

// A tool that was not run has an empty Measure and shows as zeros with FAILED.
void row(const char* name, const Measure& m) {
    std::printf("  %-22s %12llu bytes %8.3f s wall %8.3f s cpu %7.1f MiB peak%s\n", name,
                static_cast<unsigned long long>(m.size), m.wall, m.cpu, m.maxRssKb / 1024.0, m.ok ? "" : "  FAILED");
}

// goal is printed text. Nothing is compared with it, and a missed goal does not change the exit
// status.
void ratio(const char* what, double value, const char* goal) { std::printf("  %-40s %6.3f   (goal %s)\n", what, value, goal); }

uint64_t treeBytes(const fs::path& tree) {
    uint64_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

// File members of a level-2 archive (directories not counted); -1 when it cannot be walked.
long fileMembers(const fs::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    std::vector<unsigned char> a((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long files = 0;
    size_t at = 0;
    // Reads n bytes, lowest first, by starting from the highest: bytes 34 12 give 0x12, then
    // 0x1234.
    auto le = [&](size_t o, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | a[o + static_cast<size_t>(i)];
        return v;
    };
    // The 26 bytes of the fixed part must be there before its fields are read. A size field of 0
    // is the end mark and stops the walk.
    while (at + 26 <= a.size() && a[at] | a[at + 1]) {
        const uint64_t total = le(at, 2), packed = le(at + 7, 4);
        // Another header level puts other things at these offsets, and a total under 26 is no
        // whole header; either way the walk cannot go on.
        if (a[at + 20] != 2 || total < 26) return -1;
        if (std::memcmp(&a[at + 2], "-lhd-", 5) != 0) ++files;
        // The packed data follows the header directly: a member at 0 with a 60-byte header and
        // 1000 packed bytes puts the next one at 1060.
        at += total + packed;
    }
    // A complete archive still has its end mark at this point. Reaching or passing the end of the
    // data means it was cut short; an empty or absent file also gives -1.
    return at < a.size() ? files : -1;
}

// Asks the shell, whose exit status is 0 when it finds the command.
bool have(const char* t) {
    std::string cmd = std::string("command -v ") + t + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Filled in once by main before the first set; the sets use them to leave out tools that are not
// installed.
bool haveJlha = false, haveZip = false, haveGzip = false;

std::vector<std::string> jlhaArgs(const fs::path& tree, const fs::path& out) {
    std::vector<std::string> args{"jlha", "ao5q", out.string()};
    for (auto& n : topNames(tree)) args.push_back(n);
    return args;
}

// The library, zip -6 and jlha -lh5- on one tree, each on all cores and on one, side by side.
struct Side {
    Measure lzh, lzh1, zip, zip1, jlha, jlha1;
};

Side sideBySide(const fs::path& root, const fs::path& tree, int runs, bool withJlha = true) {
    Side s;
    // Beside the tree and not in it, so that no tool packs its own output.
    const fs::path o = root / "out";
    fs::create_directories(o);
    s.lzh = best(runs, [&] { return lzh(tree, o / "t.lzh", false); });
    s.lzh1 = best(runs, [&] { return lzh(tree, o / "t.lzh", true); });
    if (haveZip) {
        const std::vector<std::string> zip{"zip", "-6", "-r", "-q", (o / "t.zip").string(), "."};
        s.zip = best(runs, [&] { return tool(tree, o / "t.zip", false, zip); });
        s.zip1 = best(runs, [&] { return tool(tree, o / "t.zip", true, zip); });
    }
    if (haveJlha && withJlha) {
        // Run once, whatever the number of runs asked for.
        s.jlha = best(1, [&] { return tool(tree, o / "j.lzh", false, jlhaArgs(tree, o / "j.lzh")); });
        s.jlha1 = best(1, [&] { return tool(tree, o / "j.lzh", true, jlhaArgs(tree, o / "j.lzh")); });
    }
    row("lzh, all cores", s.lzh);
    row("lzh, one core", s.lzh1);
    row("zip -6, all cores", s.zip);
    row("zip -6, one core", s.zip1);
    row("jlha -lh5-, all cores", s.jlha);
    row("jlha -lh5-, one core", s.jlha1);
    // Also clears the directory for the next set, which uses the same name.
    fs::remove_all(o);
    return s;
}

// The peaks are in KiB, so 49152 would print as 48.0.
void memoryGoal(const Side& s) {
    std::printf("  %-40s %6.1f / %.1f MiB (goal <= 48 on all cores and on one)\n", "peak memory lzh",
                s.lzh.maxRssKb / 1024.0, s.lzh1.maxRssKb / 1024.0);
}

// Size and one-core CPU against zip -6 and jlha, as for source code.
void sourceGoals(const Side& s) {
    if (haveZip) {
        ratio("size lzh / zip", double(s.lzh.size) / double(s.zip.size), "<= 1.00");
        ratio("cpu lzh / zip, one core", s.lzh1.cpu / s.zip1.cpu, "<= 1.3");
        ratio("cpu lzh / zip, all cores", s.lzh.cpu / s.zip.cpu, "(reported)");
        ratio("time lzh / zip, all cores", s.lzh.wall / s.zip.wall, "<= 1.0");
        ratio("time lzh / zip, one core", s.lzh1.wall / s.zip1.wall, "(reported)");
    }
    // The size is checked as well, because sideBySide can be told to leave jlha out, and the
    // division needs a size above 0.
    if (haveJlha && s.jlha.size) {
        ratio("size lzh / jlha", double(s.lzh.size) / double(s.jlha.size), "<= 0.99");
        ratio("cpu lzh / jlha, one core", s.lzh1.cpu / s.jlha1.cpu, "(reported)");
    }
    memoryGoal(s);
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes come before all else, so that a child makes no temporary directory and does
    // no work beyond the one archive that is being measured.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return runLibrary(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "--child-nosync") == 0) {
        skipSync = true;
        return runLibrary(argv[2], argv[3], argv[4]);
    }
    // An absolute path is needed because the child changes into the tree before it starts this
    // program again.
    self = fs::canonical("/proc/self/exe").string();
    int runs = 3;
    std::string only;
    bool keep = false;
    libPath = std::string(BRENNICK_BINARY_DIR) + "/libUnLha32.so";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--lib" && i + 1 < argc) libPath = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--keep") keep = true;
    }
    // mkdtemp writes the final name over the six X characters, so this must be an array that can
    // be changed.
    char tmpl[] = "/tmp/archiver-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path root(tmpl);
    std::printf("library %s\n", libPath.c_str());
    haveJlha = have("jlha");
    haveZip = have("zip");
    haveGzip = have("gzip");

    if (only.empty() || only == "qtcore") {
        const fs::path tree = root / "qtcore";
        fs::create_directories(tree);
        fs::copy("/usr/include/x86_64-linux-gnu/qt6/QtCore", tree / "QtCore", fs::copy_options::recursive);
        fs::copy("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", tree / "libQt6Core.so.6");
        std::printf("qtcore: QtCore headers and libQt6Core.so, %llu bytes\n",
                    static_cast<unsigned long long>(treeBytes(tree)));
        sourceGoals(sideBySide(root, tree, runs));
        fs::remove_all(tree);
    }

    if (only.empty() || only == "headers") {
        // The system's headers, links left out (zip and jlha would store their targets).
        const fs::path tree = root / "headers";
        fs::copy("/usr/include", tree, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
        size_t files = 0;
        // The test is a bool and adds 1 for a regular file, 0 for anything else.
        for (auto& e : fs::recursive_directory_iterator(tree)) files += e.is_regular_file();
        std::printf("headers: /usr/include, %zu files, %llu bytes\n", files,
                    static_cast<unsigned long long>(treeBytes(tree)));
        // At most two runs here, even when more are asked for.
        sourceGoals(sideBySide(root, tree, std::min(runs, 2)));
        fs::remove_all(tree);
    }

    if (only.empty() || only == "randtext") {
        // 1 MiB of random bytes, then 40 MiB of text: words of a made-up language in lines,
        // drawn with the skew of a natural one.
        const fs::path tree = root / "randtext";
        fs::create_directories(tree);
        // The seed is fixed, so each run of the benchmark draws the same numbers.
        std::mt19937_64 rng(17);
        std::string data(1 << 20, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        std::vector<std::string> words;
        for (int i = 0; i < 8000; ++i) {
            std::string w;
            // Words have 1 to 8 letters. The index is the product of two numbers from 0 to 25
            // divided by 26, which favours the front of the string, where the common letters
            // stand: 20 and 13 give 260 / 26 = 10, the letter l.
            for (size_t k = 0, n = 1 + rng() % 4 + rng() % 5; k < n; ++k) w.push_back("etaoinshrdlcumwfgypbvkjxqz"[rng() % 26 * (rng() % 26) / 26]);
            words.push_back(w);
        }
        size_t column = 0;
        while (data.size() < (41u << 20)) {
            const double u = std::uniform_real_distribution<double>(0, 1)(rng);
            // 8000 to the power u lies between 1 and 8000 and is evenly spread on a log scale, so
            // low indexes come up far more often. u = 0.5 gives 89.4 and so index 88: half of all
            // draws fall on the first 89 words.
            const std::string& w = words[static_cast<size_t>(std::pow(8000.0, u)) - 1];
            data += w;
            column += w.size() + 1;
            if (rng() % 11 == 0) data += ',';
            // A line ends once it has passed 72 columns, about one in five with a full stop. The
            // commas are not counted in column.
            if (column > 72) {
                data += rng() % 5 == 0 ? ".\n" : "\n";
                column = 0;
            } else {
                data += ' ';
            }
        }
        // The last word can run past the mark; the cut makes the file exactly 41 MiB.
        data.resize(41u << 20);
        std::ofstream(tree / "randtext.txt", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        // Given back before the children are forked: their peak counts what they inherit.
        std::string().swap(data);
        // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
        std::vector<std::string>().swap(words);
        std::printf("randtext: one file, 1 MiB of random bytes then 40 MiB of text\n");
        Side s = sideBySide(root, tree, runs);
        if (haveZip) ratio("size lzh / zip", double(s.lzh.size) / double(s.zip.size), "near 1.00 (3.07 stored whole)");
        if (haveJlha) ratio("size lzh / jlha", double(s.lzh.size) / double(s.jlha.size), "(reported)");
        memoryGoal(s);
        fs::remove_all(tree);
    }

    if (only.empty() || only == "mixed1g") {
        // 1 GiB of 1 MiB pieces in turn: text, binary code, random bytes, zeros, text again.
        const fs::path tree = root / "mixed";
        fs::create_directories(tree);
        std::string text, code;
        for (auto& e : fs::recursive_directory_iterator("/usr/include/x86_64-linux-gnu/qt6/QtCore")) {
            // Whole files are appended until the text has passed 8 MiB; the modulo below works
            // with whatever length results.
            if (text.size() > (8u << 20)) break;
            if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                text.append(std::istreambuf_iterator<char>(in), {});
            }
        }
        {
            std::ifstream in("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", std::ios::binary);
            code.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::mt19937_64 rng(42);
        std::ofstream f(tree / "mixed.bin", std::ios::binary);
        std::vector<char> piece(1 << 20);
        for (size_t i = 0; i < 1024; ++i) {
            const size_t kind = i % 5;
            for (size_t k = 0; k < piece.size(); ++k) {
                // Each piece starts 131071 bytes further per step of i and wraps round at the end
                // of the text, so pieces differ in where they begin. Kinds 0 and 4 together fill
                // 409 of the 1024 pieces, so text makes up about 40% of the file.
                if (kind == 0 || kind == 4) piece[k] = text[(i * 131071 + k) % text.size()];
                else if (kind == 1) piece[k] = code[(i * 524287 + k) % code.size()];
                else if (kind == 2) piece[k] = static_cast<char>(rng());
                else piece[k] = 0;
            }
            f.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
        // Flushes the stream, so that the children find the whole file.
        f.close();
        std::printf("mixed1g: one file of 1 GiB (text, code, random, zeros)\n");
        const fs::path o = root / "out";
        fs::create_directories(o);
        Measure l = best(1, [&] { return lzh(tree, o / "m.lzh", false); });
        Measure z, g;
        if (haveZip) z = best(1, [&] { return tool(tree, o / "m.zip", false, {"zip", "-6", "-q", (o / "m.zip").string(), "mixed.bin"}); });
        if (haveGzip)
            g = best(1, [&] {
                // gzip -c writes to standard output, so a shell is needed to send it to a file.
                // Its redirection takes the place of the /dev/null that execIn has set up.
                return tool(tree, o / "m.gz", false, {"sh", "-c", "gzip -6 -c mixed.bin > " + (o / "m.gz").string()});
            });
        row("lzh, all cores", l);
        row("zip -6", z);
        row("gzip -6", g);
        if (haveZip) ratio("time lzh / zip", l.wall / z.wall, "<= 0.5");
        if (haveGzip) ratio("time lzh / gzip", l.wall / g.wall, "(reported)");
        fs::remove_all(o);
        fs::remove_all(tree);
    }

    if (only.empty() || only == "random400") {
        const fs::path tree = root / "random";
        fs::create_directories(tree);
        std::mt19937_64 rng(7);
        // 32768 words of 8 bytes are 256 KiB, and 400 such files make 100 MiB.
        std::vector<uint64_t> buf((256 << 10) / 8);
        for (int i = 0; i < 400; ++i) {
            for (auto& w : buf) w = rng();
            std::ofstream(tree / ("r" + std::to_string(i) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size() * 8));
        }
        std::printf("random400: 400 files of 256 KiB of random bytes (100 MiB)\n");
        const fs::path o = root / "out";
        fs::create_directories(o);
        const std::vector<std::string> cp{"cp", "-a", tree.string(), (o / "copy").string()};
        // Runs of a tenth of a second: each round runs every row once, in turn, so that the
        // machine's drift falls on all of them alike, and the ratios are the rounds' medians.
        malloc_trim(0);
        ::sync();
        // Nine rounds at the least, whatever --runs says.
        const int rounds = std::max(runs, 9);
        Measure l, l1, ln, ln1, c, c1;
        std::vector<double> all, one, allNs, oneNs, cpuOne;
        // Returns the run just made and not the best one, so that the ratios below pair runs of
        // the same round, while b collects the best for the printed rows. A wall time of 0 marks a
        // b not yet filled.
        auto keepBest = [](Measure& b, const Measure& m) {
            if (b.wall == 0 || m.wall < b.wall) b = m;
            return m;
        };
        for (int r = 0; r < rounds; ++r) {
            const Measure ml = keepBest(l, lzh(tree, o / "r.lzh", false));
            const Measure mc = keepBest(c, tool(root, o / "copy", false, cp));
            const Measure ml1 = keepBest(l1, lzh(tree, o / "r.lzh", true));
            const Measure mc1 = keepBest(c1, tool(root, o / "copy", true, cp));
            const Measure mln = keepBest(ln, lzh(tree, o / "r.lzh", false, true));
            const Measure mln1 = keepBest(ln1, lzh(tree, o / "r.lzh", true, true));
            all.push_back(ml.wall / mc.wall);
            one.push_back(ml1.wall / mc1.wall);
            // The runs without sync are set against the same cp run as the runs with it, so the
            // two ratios of a round can be compared directly.
            allNs.push_back(mln.wall / mc.wall);
            oneNs.push_back(mln1.wall / mc1.wall);
            cpuOne.push_back(ml1.cpu / mc1.cpu);
        }
        row("lzh, all cores", l);
        row("lzh, one core", l1);
        row("lzh no sync, all cores", ln);
        row("lzh no sync, one core", ln1);
        row("cp -a, all cores", c);
        row("cp -a, one core", c1);
        // Takes a copy, so sorting leaves the caller's rounds in order. Nine values give index 4,
        // the middle one; an even count gives the upper of the two in the middle.
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        ratio("time lzh / cp -a, all cores", median(all), "<= 1.2");
        ratio("time lzh / cp -a, one core", median(one), "<= 1.2");
        ratio("time lzh no sync / cp -a, all cores", median(allNs), "(reported)");
        ratio("time lzh no sync / cp -a, one core", median(oneNs), "(reported)");
        ratio("cpu lzh / cp -a, one core", median(cpuOne), "(reported)");
        std::printf("  %-40s %6.1f / %.1f MiB (goal <= 48 on all cores and on one)\n", "peak memory lzh",
                    l.maxRssKb / 1024.0, l1.maxRssKb / 1024.0);
        fs::remove_all(o);
        fs::remove_all(tree);
    }

    if (only.empty() || only == "small20k") {
        const fs::path tree = root / "small";
        std::mt19937 rng(3);
        static const char* words[] = {"int", "return", "struct", "const", "void", "static", "class", "namespace",
                                      "include", "define", "if", "else", "for", "while", "std::string", "value"};
        for (int i = 0; i < 20000; ++i) {
            // Gives 40 directories of 10 subdirectories with 50 files each. File 1234 goes to
            // dir2/sub4, since 1234 / 500 = 2 and 1234 / 50 % 10 = 4.
            const fs::path dir = tree / ("dir" + std::to_string(i / 500)) / ("sub" + std::to_string(i / 50 % 10));
            // The directory changes at each multiple of 50, so it is made just before its first
            // file.
            if (i % 50 == 0) fs::create_directories(dir);
            std::string t;
            // A lower bound of 100 to 1999 bytes; the last word added may take the text a little
            // past it.
            const size_t n = 100 + rng() % 1900;
            while (t.size() < n) t += std::string(words[rng() % 16]) + ((rng() % 8) ? " " : ";\n");
            std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << t;
        }
        std::printf("small20k: 20,000 small text files in 400 directories\n");
        const fs::path o = root / "out";
        fs::create_directories(o);
        Measure l = best(1, [&] { return lzh(tree, o / "s.lzh", false); });
        Measure j;
        if (haveJlha) {
            std::vector<std::string> args{"jlha", "ao5q", (o / "j.lzh").string()};
            for (auto& n : topNames(tree)) args.push_back(n);
            j = best(1, [&] { return tool(tree, o / "j.lzh", false, args); });
        }
        row("lzh, all cores", l);
        row("jlha -lh5-", j);
        if (haveJlha) ratio("size lzh / jlha", double(l.size) / double(j.size), "<= 1.00 (was 1.05)");
        fs::remove_all(o);
        fs::remove_all(tree);
    }
    if (only.empty() || only == "small100k") {
        // 100,000 small files in 200 directories, archived under a soft limit of 256 open
        // files: every file must become a member, whatever the limit.
        const fs::path tree = root / "small100k";
        std::mt19937 rng(5);
        for (int i = 0; i < 100000; ++i) {
            const fs::path dir = tree / ("d" + std::to_string(i / 500));
            // 500 files go into each directory, which is made with the first of them.
            if (i % 500 == 0) fs::create_directories(dir);
            std::string t = "file " + std::to_string(i) + "\n";
            for (size_t n = 200 + rng() % 3800; t.size() < n;) t += "line " + std::to_string(rng() % 1000) + " of text\n";
            std::ofstream(dir / ("f" + std::to_string(i) + ".txt")) << t;
        }
        std::printf("small100k: 100,000 small files in 200 directories, soft limit of 256 open files\n");
        const fs::path o = root / "out";
        fs::create_directories(o);
        // inChild reads this for each child it starts, so zip and jlha run under the same limit as
        // the library. It is set back to 0 after the last of them.
        openFileLimit = 256;
        Measure l = best(1, [&] { return lzh(tree, o / "s.lzh", false); });
        // Counted before the one-core run, which removes this archive and writes its own under the
        // same name.
        const long members = fileMembers(o / "s.lzh");
        Measure l1 = best(1, [&] { return lzh(tree, o / "s.lzh", true); });
        const std::vector<std::string> zip{"zip", "-6", "-r", "-q", (o / "s.zip").string(), "."};
        Measure z, j;
        if (haveZip) z = best(1, [&] { return tool(tree, o / "s.zip", false, zip); });
        if (haveJlha) j = best(1, [&] { return tool(tree, o / "j.lzh", false, jlhaArgs(tree, o / "j.lzh")); });
        openFileLimit = 0;
        row("lzh, all cores", l);
        row("lzh, one core", l1);
        row("zip -6", z);
        row("jlha -lh5-", j);
        std::printf("  %-40s %6ld      (goal 100000)\n", "file members in the archive", members);
        if (haveZip) ratio("size lzh / zip", double(l.size) / double(z.size), "(reported)");
        if (haveJlha) ratio("size lzh / jlha", double(l.size) / double(j.size), "<= 1.00");
        std::printf("  %-40s %6.1f / %.1f MiB (goal <= 48 on all cores and on one)\n", "peak memory lzh",
                    l.maxRssKb / 1024.0, l1.maxRssKb / 1024.0);
        fs::remove_all(o);
        fs::remove_all(tree);
    }
    if (!keep) fs::remove_all(root);
    return 0;
}
