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
#include "lha/Crc16.h"
#include "tests/archiver/ArchiveTestSupport.h"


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
        lha::Command c;
        c.archive = (out / ("t" + std::to_string(threads) + ".lzh")).string();
        c.source = src.string();
        lha::Report report;
        unlha::ArchiverOptions o;
        o.threads = threads;
        ASSERT_EQ(unlha::RunCommand(c, report, o), 0) << report.Text();
        std::string bytes = ReadFile(c.archive);
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first) << threads << " threads";
    }
    // A small read-ahead budget sends the large files down the streaming path (the noise is
    // packed, found not to shrink, and rewritten stored): the same bytes.
    lha::Command c;
    c.archive = (out / "streamed.lzh").string();
    c.source = src.string();
    lha::Report report;
    unlha::ArchiverOptions o;
    o.readAhead = 200000;
    ASSERT_EQ(unlha::RunCommand(c, report, o), 0) << report.Text();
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

    // The compressed backup's "<nothing>": names without an extension, at the depths given
    // (directories are walked all the same).
    const fs::path plain = root / "plain";
    for (const char* p : {"Makefile", "a.txt", ".profile", "d.x/README", "d.x/b.c", "d.x/e/LICENSE"}) WriteFile(plain / p, p);
    const fs::path archive2 = out / "y.lzh";
    r = callUnlha(createLine(archive2, plain, " -jx*.<nothing> -jx*\\*.<nothing>"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(listed(archive2), (std::set<std::string>{".profile", "a.txt", "d.x/", "d.x/b.c", "d.x/e/", "d.x/e/LICENSE"}));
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

// An archive of no members would be the end byte alone, which bsdtar, 7-Zip and unar take for
// no archive at all: none is written, and the report says why; an earlier archive stays.
TEST_F(UnlhaArchiveTest, NothingToStoreWritesNoArchiveAndSaysWhy) {
    const fs::path archive = out / "x.lzh";
    WriteFile(src / "only.tmp", "left out by its extension");
    for (const std::string& switches : {std::string(" -jx*.tmp"), std::string()}) {
        if (switches.empty()) fs::remove(src / "only.tmp");
        Result r = callUnlha(createLine(archive, src, switches));
        EXPECT_EQ(r.rc, lha::kNothingToStore) << r.report;
        EXPECT_NE(r.report.find("nothing to store"), std::string::npos) << r.report;
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
    }
    // The end byte alone, as earlier versions wrote it, is left as it is.
    WriteFile(archive, std::string(1, '\0'));
    Result r = callUnlha(createLine(archive, src, "", "f"));
    EXPECT_EQ(r.rc, lha::kNothingToStore) << r.report;
    EXPECT_EQ(ReadFile(archive), std::string(1, '\0'));

    WriteFile(src / "a.txt", "a");
    r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(expectStrictReadersAccept(archive), 1u);
    for (const char* reader : {"bsdtar", "7z", "unar"}) {
        SCOPED_TRACE(reader);
        if (installed(reader)) expectSameTree(src, extractWith(reader, archive), false);
    }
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
    fs::create_directory_symlink("..", src / "loop/up");  // stored as a link, never followed
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0644), 0);
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src), 1024);
    EXPECT_EQ(r.rc, lha::kIncomplete);
    EXPECT_NE(r.report.find("pipe"), std::string::npos) << r.report;
    EXPECT_EQ(listed(archive), (std::set<std::string>{"a.txt", "loop/", "loop/b.txt", "loop/up -> .."}));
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
    while (text.size() < 1000000) text += "line " + std::to_string(text.size() % 7919) + " of some text\n";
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

// Every reader tried takes every member: 7-Zip (which stops at a header with the padding
// byte), unar (which fails when the last code ends within 4 bits of the data's end), bsdtar
// and lhasa. The tree has headers whose size would end in 0x00 and members ending on every
// bit of a byte; readers that are not installed are left out.
TEST_F(UnlhaArchiveTest, EveryReaderTakesEveryMember) {
    // Files of many sizes and shapes, so that streams end on every bit of a byte.
    for (int i = 0; i < 64; ++i) {
        const std::string name = "sizes/f" + std::to_string(i) + ".txt";
        std::string t;
        for (int k = 0; t.size() < static_cast<size_t>(300 + 97 * i); ++k) t += randomText(5 + (i * k) % 23, i * 131 + k, 12) + " ";
        WriteFile(src / name, t);
    }
    // Names whose headers would come to 256 and 512 bytes, at the root and in directories,
    // for files and directories.
    for (size_t n = 180; n < 250; ++n) {
        WriteFile(src / std::string(n, 'a'), "x");
        fs::create_directories(src / "deep" / std::string(n, 'b') / "c");
    }
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    const size_t members = expectStrictReadersAccept(archive);
    const auto entries = std::distance(fs::recursive_directory_iterator(src), fs::recursive_directory_iterator());
    EXPECT_EQ(members, static_cast<size_t>(entries));
    for (const char* reader : {"lhasa", "bsdtar", "unar", "7z"}) {
        SCOPED_TRACE(reader);
        if (!installed(reader)) continue;
        expectSameTree(src, extractWith(reader, archive), std::string(reader) != "unar" && std::string(reader) != "7z");
    }
}

// A name cannot split or forge a line of the report: control characters come out as \xHH,
// a backslash as \\, the same as in the backup log (so a 0x5C inside a code page 932
// character stays as it is).
TEST_F(UnlhaArchiveTest, ReportEscapesControlCharactersInNames) {
    WriteFile(src / "evil\r\nstored  -lh5- forged.txt", "x");
    WriteFile(src / "back\\slash", "y");
    WriteFile(src / "line\xE2\x80\xA8sep", "z");
    WriteFile(src / "\x83\x5C\x95\x5C.txt", "w");  // ソ表.txt in code page 932, as the log shows it
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("evil\\x0D\\x0Astored  -lh5- forged.txt\r\n"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("back\\\\slash\r\n"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("line\\xE2\\x80\\xA8sep\r\n"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("  \x83\x5C\x95\x5C.txt\r\n"), std::string::npos) << r.report;
    EXPECT_EQ(r.report.find("\nstored  -lh5- forged"), std::string::npos) << r.report;
    // The archive holds the names as they are.
    EXPECT_EQ(extractWith("lhasa", archive).string().empty(), false);
    EXPECT_TRUE(fs::exists(root / ("x" + std::to_string(extracts)) / "evil\r\nstored  -lh5- forged.txt"));
}
