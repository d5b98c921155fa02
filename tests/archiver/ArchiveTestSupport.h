#pragma once
// Shared by the suites that drive libUnLha32.so: calling it as the program does, running the
// readers, and checking archives against the stricter readers' rules.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lha/Crc16.h"
#include "tests/archiver/Lh5TestDecoder.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace archivetest {

using UnlhaFn = int (*)(void*, const char*, char*, unsigned long);

inline UnlhaFn library() {
    static UnlhaFn fn = [] {
        void* h = dlopen(BRENNICK_BINARY_DIR "/libUnLha32.so", RTLD_NOW);
        return h ? reinterpret_cast<UnlhaFn>(dlsym(h, "Unlha")) : nullptr;
    }();
    return fn;
}

struct Result {
    int rc;
    std::string report;
};

inline Result callUnlha(const std::string& line, unsigned long size = 1 << 20) {
    std::vector<char> buf(size + 10, '\x7f');
    int rc = library()(nullptr, line.c_str(), buf.data(), size);
    EXPECT_LT(std::strlen(buf.data()), size);
    return {rc, buf.data()};
}

inline std::string createLine(const fs::path& archive, const fs::path& source, const std::string& switches = "",
                       const char* verb = "a") {
    return std::string(verb) + " -d1 \"" + archive.string() + "\" \"" + source.string() + "\\\" " + switches;
}

// Runs a program and returns its exit status, with its output in *out.
inline int run(const std::vector<std::string>& args, std::string* out = nullptr, const fs::path& cwd = {}) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using testsupport::ReadFile;
using testsupport::WriteFile;

// Calls Unlha in a child that runs as an unprivileged user (so permissions bite, also for
// root), with its task limit set to taskLimit when that is not 0. Returns the raw wait
// status; the child exits 0 when the archive was written, 1 when not, 100 or 101 when it
// could not drop privileges or set the limit.
inline int unlhaAs(uid_t uid, const std::string& line, const fs::path& scratch, std::string* report, rlim_t taskLimit = 0) {
    const fs::path reportFile = scratch / "report.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) _exit(100);
        struct rlimit rl{taskLimit, taskLimit};
        if (taskLimit != 0 && setrlimit(RLIMIT_NPROC, &rl) != 0) _exit(101);
        std::vector<char> buf(4096);
        int rc = library()(nullptr, line.c_str(), buf.data(), buf.size());
        std::ofstream(reportFile) << buf.data();
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *report = ReadFile(reportFile);
    fs::remove(reportFile);
    return status;
}

constexpr uid_t kNobody = 65534;

// Calls Unlha in a child whose soft limit of open files is openFiles, as a desktop session
// has one. Returns the child's exit status: Unlha's result, or 100 when the limit could not
// be set.
inline int unlhaWithOpenFiles(rlim_t openFiles, const std::string& line, const fs::path& scratch,
                              std::string* report) {
    const fs::path reportFile = scratch / "report.txt";
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit rl {};
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = openFiles;
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(100);
        std::vector<char> buf(1 << 16);
        const int rc = library()(nullptr, line.c_str(), buf.data(), buf.size());
        std::ofstream(reportFile) << buf.data();
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *report = ReadFile(reportFile);
    fs::remove(reportFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user id no other process has: the task limit counts every task of the user, so one
// shared with anything else running (another test as nobody, under ctest -j) would move.
inline uid_t uidOfItsOwn() { return static_cast<uid_t>(2000000000u + static_cast<unsigned>(getpid())); }

// Whether a reader is on the PATH; tests that need one skip without it.
inline bool installed(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

inline void setTime(const fs::path& p, time_t t) {
    struct utimbuf u{t, t};
    ASSERT_EQ(utime(p.c_str(), &u), 0);
}

inline std::string randomText(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() % alphabet);
    return s;
}

// lhasa's listing shows every byte outside ASCII as '?'; extraction keeps the bytes.
inline std::string asListed(std::string name) {
    for (auto& c : name)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return name;
}

// Members as lhasa lists them: the NAME column (the owner column is empty for some).
inline std::set<std::string> listed(const fs::path& archive) {
    std::string out;
    EXPECT_EQ(run({"lhasa", "l", archive.string()}, &out), 0) << out;
    std::set<std::string> names;
    std::istringstream in(out);
    std::string line;
    int dashes = 0;
    size_t nameColumn = std::string::npos;  // where the last column of dashes starts
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) {
            ++dashes;
            nameColumn = line.rfind(' ') + 1;
            continue;
        }
        if (dashes == 1 && line.size() > nameColumn) names.insert(line.substr(nameColumn));
    }
    return names;
}

// What the stricter readers insist on and lhasa lets pass, checked on every byte of an
// archive: byte 19 = 0x20, a correct header CRC, no padding byte (7-Zip stops at one), a
// non-empty 0x01 without '/' for files, 0x02 ending in 0xFF (and present for directories),
// 0x50 with the file type, 0x54 only equal to offset 15, -lh5- data of at least 8 bytes that
// the strict decoder takes (four spare bits at the end included), and one end byte.
// Links are -lhd- members with the link type in 0x50. Returns the member count.
inline size_t expectStrictReadersAccept(const fs::path& archive) {
    const std::string file = ReadFile(archive);
    const auto* d = reinterpret_cast<const uint8_t*>(file.data());
    auto le16 = [&](size_t at) { return static_cast<size_t>(d[at] | (d[at + 1] << 8)); };
    auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
    size_t off = 0, members = 0;
    while (off < file.size() && d[off] != 0) {
        SCOPED_TRACE("member at " + std::to_string(off));
        const size_t total = le16(off);
        if (total < 26 || off + total > file.size()) {
            ADD_FAILURE() << "truncated header";
            return members;
        }
        const uint8_t* h = d + off;
        const std::string method(reinterpret_cast<const char*>(h + 2), 5);
        size_t csize = le32(off + 7), osize = le32(off + 11);
        EXPECT_EQ(h[19], 0x20);
        EXPECT_EQ(h[20], 2);
        EXPECT_EQ(h[23], 'U');
        bool haveName = false, haveDir = false, haveMode = false;
        std::string name;
        size_t crcAt = 0;
        uint16_t mode = 0;
        size_t pos = 26, next = le16(off + 24);
        while (next != 0) {
            if (next < 3 || pos + next > total) {
                ADD_FAILURE() << "bad extended header size";
                return members;
            }
            const uint8_t type = h[pos];
            const std::string body(reinterpret_cast<const char*>(h + pos + 1), next - 3);
            if (type == 0x00 && body.size() == 2) crcAt = pos + 1;
            if (type == 0x01) haveName = true, name = body;
            if (type == 0x02) {
                haveDir = true;
                EXPECT_FALSE(body.empty());
                EXPECT_EQ(body.back(), '\xFF');
                EXPECT_NE(body.front(), '\xFF');
            }
            if (type == 0x50 && body.size() == 2) haveMode = true, mode = static_cast<uint16_t>(le16(off + pos + 1));
            if (type == 0x42 && body.size() == 16) {
                uint64_t c = 0, o = 0;
                for (int i = 7; i >= 0; --i) c = (c << 8) | h[pos + 1 + i], o = (o << 8) | h[pos + 9 + i];
                EXPECT_GE(std::max(c, o), 0x100000000ull) << "64-bit sizes for a member under 4 GiB";
                EXPECT_EQ(c & 0xFFFFFFFFu, csize);
                EXPECT_EQ(o & 0xFFFFFFFFu, osize);
                csize = static_cast<size_t>(c), osize = static_cast<size_t>(o);
            }
            if (type == 0x54) {
                EXPECT_EQ(body, std::string(reinterpret_cast<const char*>(h + 15), 4));
            }
            const size_t after = le16(off + pos + next - 2);
            pos += next;
            next = after;
        }
        EXPECT_EQ(total, pos) << "padding byte";
        EXPECT_NE(total & 0xFF, 0u);
        if (crcAt == 0) {
            ADD_FAILURE() << "no header CRC";
        } else {
            std::string copy(file, off, total);
            copy[crcAt] = copy[crcAt + 1] = '\0';
            EXPECT_EQ(lha::Crc16::Of(copy.data(), copy.size()), le16(off + crcAt));
        }
        EXPECT_TRUE(haveMode);
        if (method == "-lhd-" && (mode & S_IFMT) == S_IFLNK) {
            EXPECT_EQ(csize + osize, 0u);
            EXPECT_TRUE(haveName);
        } else if (method == "-lhd-") {
            EXPECT_TRUE(haveDir);
            EXPECT_TRUE(name.empty());
            EXPECT_EQ(csize + osize, 0u);
            EXPECT_EQ(mode & S_IFMT, static_cast<unsigned>(S_IFDIR));
        } else {
            EXPECT_TRUE(haveName && !name.empty());
            EXPECT_EQ(name.find('/'), std::string::npos);
            EXPECT_EQ(mode & S_IFMT, static_cast<unsigned>(S_IFREG));
            if (off + total + csize > file.size()) {
                ADD_FAILURE() << "truncated member data";
                return members;
            }
            std::vector<uint8_t> data(d + off + total, d + off + total + csize), plain;
            if (method == "-lh0-") {
                EXPECT_EQ(csize, osize);
                plain = data;
            } else {
                EXPECT_EQ(method, "-lh5-");
                EXPECT_GE(csize, 8u);
                EXPECT_LT(csize, osize);
                std::string why;
                EXPECT_TRUE(lh5test::Decode(data, osize, plain, why)) << name << ": " << why;
            }
            EXPECT_EQ(lha::Crc16::Of(plain.data(), plain.size()), le16(off + 21)) << name;
        }
        off += total + csize;
        ++members;
    }
    EXPECT_EQ(off + 1, file.size()) << "one end byte, nothing after it";
    return members;
}

class UnlhaArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr) << dlerror();
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        src = root / "src";
        out = root / "out";
        fs::create_directories(src);
        fs::create_directories(out);
    }
    // Extracts with lhasa into a fresh directory and returns it.
    fs::path extract(const fs::path& archive) {
        fs::path dir = root / ("x" + std::to_string(++extracts));
        fs::create_directories(dir);
        std::string text;
        EXPECT_EQ(run({"lhasa", "xq", fs::absolute(archive).string()}, &text, dir), 0) << text;
        return dir;
    }
    // Extracts with another reader (lhasa, bsdtar, unar, 7z) into a fresh directory.
    fs::path extractWith(const std::string& tool, const fs::path& archive) {
        fs::path dir = root / ("x" + std::to_string(++extracts));
        fs::create_directories(dir);
        const std::string a = fs::absolute(archive).string();
        std::vector<std::string> args;
        if (tool == "lhasa") args = {"lhasa", "xq", a};
        if (tool == "bsdtar") args = {"bsdtar", "-xpf", a, "-C", dir.string()};
        if (tool == "unar") args = {"unar", "-q", "-D", "-o", dir.string(), a};
        if (tool == "7z") args = {"7z", "x", "-y", "-o" + dir.string(), a};
        std::string text;
        EXPECT_EQ(run(args, &text, dir), 0) << tool << "\n" << text;
        if (tool == "7z") {
            EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
        }
        return dir;
    }
    testsupport::TempDir scratch{"archiver-test"};
    fs::path root, src, out;
    int extracts = 0;
};

// The same names and contents; modes and times too where the reader restores them.
inline void expectSameTree(const fs::path& a, const fs::path& b, bool modesAndTimes = true) {
    std::set<std::string> left, right;
    for (auto& e : fs::recursive_directory_iterator(a)) left.insert(fs::relative(e.path(), a).string());
    for (auto& e : fs::recursive_directory_iterator(b)) right.insert(fs::relative(e.path(), b).string());
    EXPECT_EQ(left, right);
    for (const auto& rel : left) {
        struct stat sa, sb;
        ASSERT_EQ(lstat((a / rel).c_str(), &sa), 0);
        if (lstat((b / rel).c_str(), &sb) != 0) continue;
        if (modesAndTimes) {
            EXPECT_EQ(sa.st_mode, sb.st_mode) << rel;
        }
        if (S_ISREG(sa.st_mode)) {
            if (modesAndTimes) {
                EXPECT_EQ(sa.st_mtime, sb.st_mtime) << rel;
            }
            EXPECT_TRUE(ReadFile(a / rel) == ReadFile(b / rel)) << rel;
        }
    }
}

}  // namespace archivetest

using namespace archivetest;
