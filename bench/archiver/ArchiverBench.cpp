// Archives a real tree with libUnLha32.so and with `zip -6 -r -q`, and prints sizes, times and
// the ratios. Usage: archiver_bench [runs] [tree or file ...]
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using UnlhaFn = int (*)(void*, const char*, char*, unsigned long);

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int runZip(const fs::path& dir, const fs::path& out) {
    std::vector<std::string> args{"zip", "-6", "-r", "-q", out.string(), "."};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    int rc = posix_spawnp(&pid, "zip", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) inputs.emplace_back(argv[i]);
    if (inputs.empty()) {
        inputs.emplace_back("/usr/include/x86_64-linux-gnu/qt6");
        inputs.emplace_back("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6");
    }
    const std::string lib = std::string(BRENNICK_BINARY_DIR) + "/libUnLha32.so";
    void* h = dlopen(lib.c_str(), RTLD_NOW);
    if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
        return 1;
    }
    auto unlha = reinterpret_cast<UnlhaFn>(dlsym(h, "Unlha"));

    char tmpl[] = "/tmp/archiver-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path root(tmpl);
    const fs::path tree = root / "tree";
    fs::create_directories(tree);
    uint64_t bytes = 0;
    for (const auto& in : inputs) {
        fs::copy(in, tree / in.filename(), fs::copy_options::recursive);
    }
    for (auto& e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file()) bytes += e.file_size();

    double bestLzh = 1e9, bestZip = 1e9;
    uintmax_t lzhSize = 0, zipSize = 0;
    std::vector<char> report(1 << 20);
    for (int r = 0; r < runs; ++r) {
        const fs::path lzh = root / "out.lzh", zip = root / "out.zip";
        fs::remove(lzh);
        fs::remove(zip);
        const std::string cmd = "a -d1 \"" + lzh.string() + "\" \"" + tree.string() + "\\\" ";
        double t0 = now();
        int rc = unlha(nullptr, cmd.c_str(), report.data(), report.size());
        double t1 = now();
        if (rc != 0) {
            std::fprintf(stderr, "Unlha failed (%d):\n%s\n", rc, report.data());
            return 1;
        }
        int zrc = runZip(tree, zip);
        double t2 = now();
        if (zrc != 0) {
            std::fprintf(stderr, "zip failed (%d)\n", zrc);
            return 1;
        }
        bestLzh = std::min(bestLzh, t1 - t0);
        bestZip = std::min(bestZip, t2 - t1);
        lzhSize = fs::file_size(lzh);
        zipSize = fs::file_size(zip);
    }
    std::printf("input      %12llu bytes\n", static_cast<unsigned long long>(bytes));
    std::printf("lzh        %12llu bytes  %8.3f s\n", static_cast<unsigned long long>(lzhSize), bestLzh);
    std::printf("zip -6     %12llu bytes  %8.3f s\n", static_cast<unsigned long long>(zipSize), bestZip);
    std::printf("size ratio lzh/zip  %.3f  (goal <= 1.00)\n", static_cast<double>(lzhSize) / static_cast<double>(zipSize));
    std::printf("time ratio lzh/zip  %.3f  (goal <= 1.0)\n", bestLzh / bestZip);
    fs::remove_all(root);
    return 0;
}
