// The update verb f against archives that are not simply ours: paths that changed their kind,
// archives of header levels 0 and 1 written by another tool, archives that cannot be read,
// and the left-overs of a run that was killed.
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "archiver/Archiver.h"
#include "tests/archiver/ArchiveTestSupport.h"

namespace {

// Header levels and methods of an archive, by walking its headers.
std::vector<std::pair<int, std::string>> headerLevels(const fs::path& archive) {
    const std::string f = ReadFile(archive);
    const auto* d = reinterpret_cast<const uint8_t*>(f.data());
    std::vector<std::pair<int, std::string>> out;
    size_t off = 0;
    while (off + 22 < f.size() && d[off] != 0) {
        const int level = d[off + 20];
        out.emplace_back(level, f.substr(off + 2, 5));
        if (level != 2) break;
        const size_t total = d[off] | (d[off + 1] << 8);
        const size_t csize = d[off + 7] | (d[off + 8] << 8) | (d[off + 9] << 16) | (size_t(d[off + 10]) << 24);
        off += total + csize;
    }
    return out;
}

}  // namespace

TEST_F(UnlhaArchiveTest, FreshenWherePathsChangedTheirKind) {
    WriteFile(src / "p", "a file that becomes a directory");
    WriteFile(src / "d/x", "below a directory that becomes a file");
    WriteFile(src / "d/sub/y", "deeper below it");
    WriteFile(src / "stays.txt", "unchanged");
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);

    fs::remove(src / "p");
    WriteFile(src / "p/q", "now inside p");
    fs::remove_all(src / "d");
    WriteFile(src / "d", "d is a file now");
    Result r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"d", "p/", "p/q", "stays.txt"}));
    EXPECT_EQ(expectStrictReadersAccept(archive), 4u);
    for (const char* reader : {"lhasa", "bsdtar"}) {
        SCOPED_TRACE(reader);
        if (!installed(reader)) continue;  // lhasa always is; bsdtar comes with setup-deps.sh
        expectSameTree(src, extractWith(reader, archive));
    }
}

// Archives of jlha at levels 0, 1 and 2 with each method: kept members keep their data and
// times, and the archive comes out level 2 throughout.
TEST_F(UnlhaArchiveTest, FreshenTakesArchivesOfEveryHeaderLevel) {
    // Levels 0 and 1 hold local times; the fixtures were made in UTC.
    const char* tz = std::getenv("TZ");
    const std::string savedTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t fixtureTime = 983783224;  // 2001-03-05 09:07:04 UTC
    for (int level : {0, 1, 2}) {
        for (int method : {0, 5, 6, 7}) {
            const std::string name = "l" + std::to_string(level) + "m" + std::to_string(method) + ".lzh";
            SCOPED_TRACE(name);
            const fs::path archive = out / name;
            fs::copy_file(fs::path(BRENNICK_SOURCE_DIR) / "tests/data/archiver" / name, archive);
            const fs::path before = extract(archive);
            const fs::path tree = root / ("src-" + name);
            WriteFile(tree / "docs/readme.txt", "edited since");
            WriteFile(tree / "top.txt", ReadFile(before / "top.txt"));
            setTime(tree / "top.txt", fixtureTime);  // not newer: the member stays
            WriteFile(tree / "new.txt", "added");

            Result r = callUnlha(createLine(archive, tree, "", "f"));
            ASSERT_EQ(r.rc, 0) << r.report;
            const auto levels = headerLevels(archive);
            ASSERT_EQ(levels.size(), 7u);
            for (const auto& [lvl, m] : levels) EXPECT_EQ(lvl, 2) << m;
            // The kept members keep their method (-lh6-, -lh7- too) and data.
            const std::string kept = method == 0 ? "-lh0-" : "-lh" + std::to_string(method) + "-";
            std::string text;
            ASSERT_EQ(run({"lhasa", "v", archive.string()}, &text), 0) << text;
            EXPECT_NE(text.find(kept), std::string::npos) << text;
            ASSERT_EQ(run({"lhasa", "t", archive.string()}, &text), 0) << text;
            const fs::path after = extract(archive);
            EXPECT_EQ(ReadFile(after / "docs/readme.txt"), "edited since");
            EXPECT_EQ(ReadFile(after / "new.txt"), "added");
            for (const char* k : {"top.txt", "docs/sub/notes.txt", "empty.txt"}) {
                EXPECT_TRUE(ReadFile(after / k) == ReadFile(before / k)) << k;
                struct stat st;
                ASSERT_EQ(stat((after / k).c_str(), &st), 0) << k;
                EXPECT_EQ(st.st_mtime, fixtureTime) << k;
            }
            if (installed("bsdtar")) {
                ASSERT_EQ(run({"bsdtar", "-tf", archive.string()}, &text), 0) << text;
            }
        }
    }
    if (tz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// An archive that cannot be read is left as it is, and the report says why.
TEST_F(UnlhaArchiveTest, UnreadableArchiveIsLeftAloneAndTheReportSaysWhy) {
    WriteFile(src / "a.txt", "a");
    const std::string good = ReadFile(fs::path(BRENNICK_SOURCE_DIR) / "tests/data/archiver/l2m5.lzh");
    const std::string good0 = ReadFile(fs::path(BRENNICK_SOURCE_DIR) / "tests/data/archiver/l0m5.lzh");
    const size_t second = static_cast<unsigned char>(good[0]) | (static_cast<unsigned char>(good[1]) << 8);
    std::string crcBroken = good, level3 = good, cut = good, sumBroken = good0;
    crcBroken[second + 30] ^= 0x01;
    level3[20] = 3;
    cut.resize(good.size() - 100);
    sumBroken[22] ^= 0x01;  // a name byte of the first header: its checksum no longer adds up
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"text", "this is not an archive at all", "not an LHA archive"},
        {"empty file", "", "not an LHA archive"},
        {"header CRC", crcBroken, "damaged header at offset " + std::to_string(second)},
        {"level 0 checksum", sumBroken, "damaged header at offset 0"},
        {"level 3", level3, "unsupported header level 3"},
        {"cut short", cut, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = out / "bad.lzh";
        WriteFile(archive, c.bytes);
        Result r = callUnlha(createLine(archive, src, "", "f"), 1024);
        EXPECT_EQ(r.rc, lha::kOldUnreadable);
        EXPECT_NE(r.report.find(c.says), std::string::npos) << r.report;
        EXPECT_TRUE(ReadFile(archive) == c.bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    }
}

// kill -9 in the middle of an update leaves the earlier archive and nothing else. Hidden
// files that an update killed on a file system without unnamed files would leave are removed
// by the next update, unless an update that is still running holds them.
TEST_F(UnlhaArchiveTest, KilledUpdateLeavesNothingAndStaleFilesGo) {
    std::string text;
    while (text.size() < 30000000) text += "line " + std::to_string(text.size() % 104729) + " of a long file\n";
    WriteFile(src / "a.txt", "small");
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);
    const std::string before = ReadFile(archive);
    WriteFile(src / "big.txt", text);

    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char> buf(4096);
        _exit(library()(nullptr, createLine(archive, src, "", "f").c_str(), buf.data(), buf.size()));
    }
    // Kill it once it has the new archive open: a file in out/ that has no name.
    bool writing = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!writing && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            if (target.rfind(out.string() + "/", 0) == 0 && target.find("(deleted)") != std::string::npos)
                writing = true;
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(writing) << "the update ended before it could be killed";
    EXPECT_TRUE(ReadFile(archive) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // Left-overs of the hidden form: one nobody holds, one a running update holds, and files
    // that only look alike.
    const fs::path stale = out / ".x.lzh.0123456789ab.tmp", held = out / ".x.lzh.ba9876543210.tmp";
    for (const fs::path& p : {stale, held, out / ".x.lzh.notours.tmp", out / ".y.lzh.0123456789ab.tmp"})
        WriteFile(p, "partial");
    const int lock = open(held.c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    fs::remove(src / "big.txt");
    WriteFile(src / "b.txt", "b");
    ASSERT_EQ(callUnlha(createLine(archive, src, "", "f")).rc, 0);
    close(lock);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(out / ".x.lzh.notours.tmp"));
    EXPECT_TRUE(fs::exists(out / ".y.lzh.0123456789ab.tmp"));
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt", "b.txt"}));
}

// A file changed again within the second its member was read in keeps its time in whole
// seconds, so its time alone cannot show the change. Made here with times set by hand: a
// file whose time lies in the second the last update began in, or later, is taken again; one
// changed long before that update is the member already and is kept.
TEST_F(UnlhaArchiveTest, FreshenTakesAgainAFileWhoseTimeIsNotBeforeTheLastUpdate) {
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    WriteFile(src / "busy.txt", "version 1");
    fs::last_write_time(src / "busy.txt", later);
    WriteFile(src / "still.txt", "unchanged");
    fs::last_write_time(src / "still.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);

    WriteFile(src / "busy.txt", "version 2");
    fs::last_write_time(src / "busy.txt", later);  // the same second as its member
    Result r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("updated -lh0-          9 ->          9 100.0%  busy.txt\r\n"), std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("kept    -lh0-          9 ->          9 100.0%  still.txt\r\n"), std::string::npos)
        << r.report;
    EXPECT_EQ(ReadFile(extractWith("lhasa", archive) / "busy.txt"), "version 2");
}
