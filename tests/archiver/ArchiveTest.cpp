// libUnLha32.so as the program uses it: loaded with dlopen, driven by command lines, its
// archives judged by Debian's lhasa (list, test, extract).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/Archiver.h"
#include "archiver/Crc16.h"
#include "tests/archiver/Lh5TestDecoder.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using UnlhaFn = int (*)(void*, const char*, char*, unsigned long);

UnlhaFn library() {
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

Result callUnlha(const std::string& line, unsigned long size = 1 << 20) {
    std::vector<char> buf(size + 10, '\x7f');
    int rc = library()(nullptr, line.c_str(), buf.data(), size);
    EXPECT_LT(std::strlen(buf.data()), size);
    return {rc, buf.data()};
}

std::string createLine(const fs::path& archive, const fs::path& source, const std::string& switches = "",
                       const char* verb = "a") {
    return std::string(verb) + " -d1 \"" + archive.string() + "\" \"" + source.string() + "\\\" " + switches;
}

// Runs a program and returns its exit status, with its output in *out.
int run(const std::vector<std::string>& args, std::string* out = nullptr, const fs::path& cwd = {}) {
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
int unlhaAs(uid_t uid, const std::string& line, const fs::path& scratch, std::string* report, rlim_t taskLimit = 0) {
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

// A user id no other process has: the task limit counts every task of the user, so one
// shared with anything else running (another test as nobody, under ctest -j) would move.
uid_t uidOfItsOwn() { return static_cast<uid_t>(2000000000u + static_cast<unsigned>(getpid())); }

void setTime(const fs::path& p, time_t t) {
    struct utimbuf u{t, t};
    ASSERT_EQ(utime(p.c_str(), &u), 0);
}

std::string randomText(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() % alphabet);
    return s;
}

// lhasa's listing shows every byte outside ASCII as '?'; extraction keeps the bytes.
std::string asListed(std::string name) {
    for (auto& c : name)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return name;
}

// Members as lhasa lists them: the NAME column.
std::set<std::string> listed(const fs::path& archive) {
    std::string out;
    EXPECT_EQ(run({"lhasa", "l", archive.string()}, &out), 0) << out;
    std::set<std::string> names;
    std::istringstream in(out);
    std::string line;
    int dashes = 0;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) {
            ++dashes;
            continue;
        }
        if (dashes != 1) continue;
        // Seven columns (mode, owner, size, ratio, month, day, time or year), then the name.
        size_t pos = 0;
        for (int col = 0; col < 7 && pos != std::string::npos; ++col) {
            pos = line.find_first_not_of(' ', pos);
            pos = line.find(' ', pos);
        }
        if (pos != std::string::npos) names.insert(line.substr(pos + 1));
    }
    return names;
}

// What the stricter readers insist on and lhasa lets pass, checked on every byte of an
// archive: byte 19 = 0x20, a correct header CRC, no padding byte (7-Zip stops at one), a
// non-empty 0x01 without '/' for files, 0x02 ending in 0xFF (and present for directories),
// 0x50 with the file type, 0x54 only equal to offset 15, -lh5- data of at least 8 bytes that
// the strict decoder takes (four spare bits at the end included), and one end byte.
// Returns the member count.
size_t expectStrictReadersAccept(const fs::path& archive) {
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
        const size_t csize = le32(off + 7), osize = le32(off + 11);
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
            EXPECT_EQ(unlha::Crc16::of(copy.data(), copy.size()), le16(off + crcAt));
        }
        EXPECT_TRUE(haveMode);
        if (method == "-lhd-") {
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
            EXPECT_EQ(unlha::Crc16::of(plain.data(), plain.size()), le16(off + 21)) << name;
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
    testsupport::TempDir scratch{"archiver-test"};
    fs::path root, src, out;
    int extracts = 0;
};

void expectSameTree(const fs::path& a, const fs::path& b) {
    std::set<std::string> left, right;
    for (auto& e : fs::recursive_directory_iterator(a)) left.insert(fs::relative(e.path(), a).string());
    for (auto& e : fs::recursive_directory_iterator(b)) right.insert(fs::relative(e.path(), b).string());
    EXPECT_EQ(left, right);
    for (const auto& rel : left) {
        struct stat sa, sb;
        ASSERT_EQ(lstat((a / rel).c_str(), &sa), 0);
        if (lstat((b / rel).c_str(), &sb) != 0) continue;
        EXPECT_EQ(sa.st_mode, sb.st_mode) << rel;
        if (S_ISREG(sa.st_mode)) {
            EXPECT_EQ(sa.st_mtime, sb.st_mtime) << rel;
            EXPECT_TRUE(ReadFile(a / rel) == ReadFile(b / rel)) << rel;
        }
    }
}

}  // namespace

TEST_F(UnlhaArchiveTest, RoundTripThroughLhasa) {
    // Names as the file system gives them, empty things, and data for every coder path.
    WriteFile(src / "docs/readme.txt", "hello world\n");
    WriteFile(src / "docs/sub dir/日本語のファイル名.txt", "日本語の内容\n");
    WriteFile(src / "with space.txt", "spaced name");
    WriteFile(src / "empty.txt", "");
    fs::create_directories(src / "empty dir/inner empty");
    std::string big;
    while (big.size() < 3000000) big += "line " + std::to_string(big.size() % 977) + " of a compressible file\n";
    WriteFile(src / "big.txt", big);
    WriteFile(src / "random.bin", randomText(400000, 1));
    {
        std::string a = randomText(8192, 2), b = randomText(8193, 3), d;
        d = a + a + b + b;
        for (int i = 0; i < 40; ++i) d += std::string(300, static_cast<char>(i)) + randomText(700, 10 + i);
        WriteFile(src / "window edge.bin", d);
    }
    WriteFile(src / "one", "x");
    // Ten equal bytes: any stream short enough to pay would be too short for some readers.
    WriteFile(src / "ten", "aaaaaaaaaa");
    // Sizes at the window and at the coder's segment boundary (a segment and its least tail).
    WriteFile(src / "sizes/window", big.substr(0, 8192));
    WriteFile(src / "sizes/window+1", big.substr(0, 8193));
    const size_t segmentAndTail = unlha::Lh5SegmentCoder::kSegmentSize + unlha::Lh5SegmentCoder::kMinTail;
    WriteFile(src / "sizes/segment+tail", big.substr(0, segmentAndTail));
    WriteFile(src / "sizes/segment+tail+1", big.substr(0, segmentAndTail + 1));
    // A root file whose header (with the owner) would come to 256 bytes, and a path of some
    // 1500 bytes.
    const std::string padded(210, 'p');
    WriteFile(src / padded, "padded header");
    const std::string deep = std::string(250, 'd') + "/" + std::string(250, 'e') + "/" + std::string(250, 'f') + "/" +
                             std::string(250, 'g') + "/" + std::string(250, 'h') + "/" + std::string(255, 'n');
    WriteFile(src / deep, "deep");
    chmod((src / "docs/readme.txt").c_str(), 0640);
    chmod((src / "docs").c_str(), 0750);
    setTime(src / "big.txt", 983783223);

    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("big.txt"), std::string::npos);
    EXPECT_NE(r.report.find("\r\n"), std::string::npos);

    std::set<std::string> names{"big.txt", "docs/", "docs/readme.txt", "docs/sub dir/",
                                asListed("docs/sub dir/日本語のファイル名.txt"), "empty dir/", "empty dir/inner empty/",
                                "empty.txt", "one", "random.bin", "window edge.bin", "with space.txt", "ten", "sizes/",
                                "sizes/window", "sizes/window+1", "sizes/segment+tail", "sizes/segment+tail+1", padded};
    for (size_t slash = deep.find('/'); slash != std::string::npos; slash = deep.find('/', slash + 1))
        names.insert(deep.substr(0, slash + 1));
    names.insert(deep);
    EXPECT_EQ(listed(archive), names);
    EXPECT_EQ(expectStrictReadersAccept(archive), names.size());
    std::string text;
    EXPECT_EQ(run({"lhasa", "t", archive.string()}, &text), 0) << text;
    EXPECT_EQ(text.find("CRC error"), std::string::npos) << text;
    expectSameTree(src, extract(archive));

    // The texts are packed, the random data stored.
    EXPECT_LT(fs::file_size(archive), 400000u + (big.size() + 2 * segmentAndTail) / 10);
    // No temporary file is left beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(UnlhaArchiveTest, BytesDoNotDependOnTheNumberOfThreads) {
    std::string t;
    while (t.size() < 1500000) t += "some text " + std::to_string(t.size() % 1234) + "\n";
    WriteFile(src / "a.txt", t);
    WriteFile(src / "b/c.bin", randomText(100000, 4, 16));
    WriteFile(src / "b/noise.bin", randomText(300000, 6));  // stored, not packed
    for (int i = 0; i < 30; ++i) WriteFile(src / "many" / std::to_string(i), t.substr(i * 1000, 5000));
    std::string first;
    for (int threads : {1, 2, 5}) {
        unlha::Command c;
        c.archive = (out / ("t" + std::to_string(threads) + ".lzh")).string();
        c.source = src.string();
        unlha::Report report;
        unlha::ArchiverOptions o;
        o.threads = threads;
        ASSERT_EQ(unlha::RunCommand(c, report, o), 0) << report.text();
        std::string bytes = ReadFile(c.archive);
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first) << threads << " threads";
    }
    // A small read-ahead budget sends the large files down the streaming path (the noise is
    // packed, found not to shrink, and rewritten stored): the same bytes.
    unlha::Command c;
    c.archive = (out / "streamed.lzh").string();
    c.source = src.string();
    unlha::Report report;
    unlha::ArchiverOptions o;
    o.readAhead = 200000;
    ASSERT_EQ(unlha::RunCommand(c, report, o), 0) << report.text();
    EXPECT_TRUE(ReadFile(c.archive) == first);
}

TEST_F(UnlhaArchiveTest, ExcludesByPatternAtEachDepthIgnoringCase) {
    for (const char* p : {"a.tmp", "B.TMP", "keep.txt", "d/c.tmp", "d/D.Tmp", "d/keep.txt", "d/e/f.tmp",
                          "d/e/keep.txt", "d/e/g/h.tmp", "x.tmp.txt"})
        WriteFile(src / p, p);
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src, " -jx*.tmp -jx*\\*.tmp -jx*\\*\\*.tmp"));
    ASSERT_EQ(r.rc, 0) << r.report;
    // Three levels excluded; the fourth level is not covered by the switches.
    EXPECT_EQ(listed(archive), (std::set<std::string>{"keep.txt", "x.tmp.txt", "d/", "d/keep.txt", "d/e/",
                                                      "d/e/keep.txt", "d/e/g/", "d/e/g/h.tmp"}));
}

TEST_F(UnlhaArchiveTest, FreshenReplacesNewerAddsNewKeepsGoneAndOlder) {
    WriteFile(src / "changed.txt", "old content");
    WriteFile(src / "sub/gone.txt", "will be deleted");
    WriteFile(src / "older.txt", "archived content");
    WriteFile(src / "same.txt", "same");
    for (const char* p : {"changed.txt", "sub/gone.txt", "older.txt", "same.txt"}) setTime(src / p, 1000000000);
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);

    WriteFile(src / "changed.txt", "new content");
    setTime(src / "changed.txt", 1000000100);
    fs::remove(src / "sub/gone.txt");
    WriteFile(src / "older.txt", "edited but dated back");
    setTime(src / "older.txt", 999999000);
    WriteFile(src / "sub/new.txt", "brand new");
    WriteFile(src / "same.txt", "edited, same time");
    setTime(src / "same.txt", 1000000000);

    Result r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"changed.txt", "older.txt", "same.txt", "sub/",
                                                      "sub/gone.txt", "sub/new.txt"}));
    const fs::path x = extract(archive);
    EXPECT_EQ(ReadFile(x / "changed.txt"), "new content");
    EXPECT_EQ(ReadFile(x / "sub/gone.txt"), "will be deleted");
    EXPECT_EQ(ReadFile(x / "older.txt"), "archived content");
    EXPECT_EQ(ReadFile(x / "same.txt"), "same");
    EXPECT_EQ(ReadFile(x / "sub/new.txt"), "brand new");
    std::string text;
    EXPECT_EQ(run({"lhasa", "t", archive.string()}, &text), 0) << text;
    EXPECT_EQ(expectStrictReadersAccept(archive), 6u);

    // Freshening again with nothing changed gives the same archive.
    const std::string before = ReadFile(archive);
    ASSERT_EQ(callUnlha(createLine(archive, src, "", "f")).rc, 0);
    EXPECT_TRUE(ReadFile(archive) == before);
}

TEST_F(UnlhaArchiveTest, EmptySourceGivesTheEndByteAloneAndFreshenFillsIt) {
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(ReadFile(archive), std::string(1, '\0'));
    EXPECT_TRUE(listed(archive).empty());

    WriteFile(src / "a.txt", "a");
    r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(expectStrictReadersAccept(archive), 1u);
}

TEST_F(UnlhaArchiveTest, ReportFitsEveryBuffer) {
    for (int i = 0; i < 300; ++i) WriteFile(src / ("file number " + std::to_string(i) + ".txt"), "data");
    for (unsigned long size : {1ul, 2ul, 7ul, 64ul, 1024ul}) {
        const fs::path archive = out / ("r" + std::to_string(size) + ".lzh");
        std::vector<char> buf(size + 64, '\x7f');
        int rc = library()(nullptr, createLine(archive, src).c_str(), buf.data(), size);
        EXPECT_EQ(rc, 0);
        ASSERT_LT(std::strlen(buf.data()), size);
        for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x7f') << size;
        if (size == 1024) {
            EXPECT_NE(std::string(buf.data()).find("300 members written"), std::string::npos) << buf.data();
        }
    }
    // No buffer at all: the archive is still written.
    EXPECT_EQ(library()(nullptr, createLine(out / "n1.lzh", src).c_str(), nullptr, 100), 0);
    char c = '\x7f';
    EXPECT_EQ(library()(nullptr, createLine(out / "n2.lzh", src).c_str(), &c, 0), 0);
    EXPECT_EQ(c, '\x7f');
    EXPECT_EQ(listed(out / "n2.lzh").size(), 300u);
}

TEST_F(UnlhaArchiveTest, FailuresReturnNonzeroAndSayWhy) {
    WriteFile(src / "a.txt", "a");
    struct Case {
        std::string line;
        const char* says;
    } cases[] = {
        {createLine(out / "x.lzh", root / "missing"), "missing"},
        {createLine(root / "no such dir" / "x.lzh", src), "no such dir"},
        {"garbage", "command line"},
        {"", "command line"},
        {"a -d1 \"" + (out / "x.lzh").string() + "\"", "command line"},
        {createLine(out, src), "directory"},
    };
    for (const auto& c : cases) {
        Result r = callUnlha(c.line, 1024);
        EXPECT_NE(r.rc, 0) << c.line;
        EXPECT_NE(r.report.find(c.says), std::string::npos) << c.line << "\n" << r.report;
    }
    EXPECT_FALSE(fs::exists(out / "x.lzh"));
    EXPECT_NE(library()(nullptr, nullptr, nullptr, 0), 0);

    // An unreadable existing archive is left alone.
    WriteFile(out / "bad.lzh", "this is not an archive at all");
    Result r = callUnlha(createLine(out / "bad.lzh", src, "", "f"));
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(ReadFile(out / "bad.lzh"), "this is not an archive at all");
}

TEST_F(UnlhaArchiveTest, FullDiskKeepsTheEarlierArchiveWhole) {
    const fs::path small = root / "small";
    fs::create_directories(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{small};
    WriteFile(src / "a.txt", "first version");
    const fs::path archive = small / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);
    const std::string before = ReadFile(archive);

    WriteFile(src / "noise.bin", randomText(600000, 5));
    Result r = callUnlha(createLine(archive, src, "", "f"));
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.report.find("No space left"), std::string::npos) << r.report;
    EXPECT_TRUE(ReadFile(archive) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1);
}

TEST_F(UnlhaArchiveTest, OddEntriesAreNamedAndDoNotStopTheRest) {
    WriteFile(src / "a.txt", "a");
    WriteFile(src / "loop/b.txt", "b");
    fs::create_directory_symlink("..", src / "loop/up");  // would loop if followed
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0644), 0);
    // A sparse file of 4 GiB: left out without being read.
    {
        int fd = open((src / "huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 0x100000000LL), 0);
        close(fd);
    }
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src), 1024);
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.report.find("huge.bin"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("pipe"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("loop/up"), std::string::npos) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt", "loop/", "loop/b.txt"}));
}

TEST_F(UnlhaArchiveTest, ArchiveInsideItsOwnSourceIsNotStoredInItself) {
    WriteFile(src / "a.txt", "a");
    const fs::path archive = src / "self.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt"}));
    WriteFile(src / "b.txt", "b");
    ASSERT_EQ(callUnlha(createLine(archive, src, "", "f")).rc, 0);
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Unreadable things need an unprivileged caller: the library runs in a child that drops to
// nobody (tests run as root in CI).
TEST_F(UnlhaArchiveTest, UnreadableFilesAreNamedAndTheOldMemberKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    WriteFile(src / "open.txt", "readable");
    WriteFile(src / "secret.txt", "first version");
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);
    WriteFile(src / "secret.txt", "second version");
    setTime(src / "secret.txt", time(nullptr) + 100);
    chmod((src / "secret.txt").c_str(), 0);
    fs::create_directories(src / "locked");
    WriteFile(src / "locked/inner.txt", "x");
    chmod((src / "locked").c_str(), 0);
    chmod(root.c_str(), 0755);
    chmod(out.c_str(), 0777);
    chmod(archive.c_str(), 0666);

    auto asNobody = [&](const std::string& line, std::string* report) {
        int status = unlhaAs(kNobody, line, out, report);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string report;
    ASSERT_EQ(asNobody(createLine(archive, src, "", "f"), &report), 1) << report;
    EXPECT_NE(report.find("secret.txt"), std::string::npos) << report;
    EXPECT_NE(report.find("locked"), std::string::npos) << report;
    const fs::path x = extract(archive);
    EXPECT_EQ(ReadFile(x / "open.txt"), "readable");
    EXPECT_EQ(ReadFile(x / "secret.txt"), "first version");

    // A source that cannot be listed at all: nothing is written.
    chmod(src.c_str(), 0);
    const fs::path fresh = out / "fresh.lzh";
    EXPECT_EQ(asNobody(createLine(fresh, src), &report), 1);
    EXPECT_NE(report.find("Error"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(fresh));
    chmod(src.c_str(), 0755);
    chmod((src / "locked").c_str(), 0755);
}

// Threads of a user count against its process limit. The archive is written with the
// threads the pool could start, none at all included (the caller's thread codes then), with
// the same bytes, and no temporary file is left.
TEST_F(UnlhaArchiveTest, ThreadLimitGoesOnWithTheThreadsItCanStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    WriteFile(src / "a.txt", std::string(100000, 'a'));
    std::string text;
    while (text.size() < 3000000) text += "line " + std::to_string(text.size() % 7919) + " of some text\n";
    WriteFile(src / "b.txt", text);
    chmod(root.c_str(), 0755);
    chmod(out.c_str(), 0777);
    std::string first;
    // The calling child is the user's one task: a limit of 1 lets no thread start.
    for (rlim_t limit : {1, 2, 4}) {
        SCOPED_TRACE("task limit " + std::to_string(limit));
        const fs::path archive = out / ("x" + std::to_string(limit) + ".lzh");
        std::string report;
        const int status = unlhaAs(uidOfItsOwn(), createLine(archive, src), out, &report, limit);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << report;
        EXPECT_EQ(expectStrictReadersAccept(archive), 2u);
        if (first.empty()) first = ReadFile(archive);
        EXPECT_TRUE(ReadFile(archive) == first);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3) << "temporary file left";
}
