// Trees as a user's machine holds them: thousands of small files under a desktop's limit of
// open files, paths longer than the system's limit, links, names with a '\' byte, archives
// with members no reader can give back, and times the headers cannot hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiver/Archiver.h"
#include "lha/LhaHeader.h"
#include "tests/archiver/ArchiveTestSupport.h"

namespace {

// Makes the directories of rel below root one at a time and writes the file, so that the
// path may be longer than the system takes in one call.
void writeDeep(const fs::path& root, const std::string& rel, const std::string& content) {
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    size_t from = 0;
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', from)) {
        const std::string part = rel.substr(from, slash - from);
        mkdirat(dir, part.c_str(), 0755);
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        ASSERT_GE(next, 0) << part;
        dir = next;
        from = slash + 1;
    }
    const int fd = openat(dir, rel.substr(from).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    close(dir);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

// One member's bytes as lhasa decodes them.
std::string printed(const fs::path& archive, const std::string& member) {
    std::string text;
    EXPECT_EQ(run({"lhasa", "pq", archive.string(), member}, &text), 0);
    return text;
}

// The archive of the members given: level-2 headers and their data, then the end byte.
std::string archiveOf(const std::vector<std::pair<lha::MemberHeader, std::string>>& members) {
    std::string bytes;
    for (const auto& [h, data] : members) {
        const std::vector<uint8_t> hdr = lha::BuildHeader(h);
        bytes.append(hdr.begin(), hdr.end());
        bytes += data;
    }
    return bytes + std::string(1, '\0');
}

lha::MemberHeader storedHeader(const std::string& path, const std::string& data, uint32_t mtime) {
    lha::MemberHeader h;
    h.method = "-lh0-";
    h.path = path;
    h.compressedSize = h.originalSize = data.size();
    h.crc = lha::Crc16::Of(data.data(), data.size());
    h.mtime = mtime;
    h.mode = S_IFREG | 0644;
    return h;
}

}  // namespace

// A thousand small files fit in the read-ahead many times over; each file read ahead is open
// until it is written, so without a bound on their number the files after the limit fail
// with "Too many open files". A 5,000-byte path goes by directory handles. The limit of open
// files changes nothing in the archive: 64 leaves room for every file read ahead, 20 not even
// for those, so reading ahead waits.
TEST_F(UnlhaArchiveTest, ManySmallFilesAndALongPathUnderALowLimitOfOpenFiles) {
    size_t entries = 0;
    for (int d = 0; d < 10; ++d, ++entries)
        for (int f = 0; f < 100; ++f, ++entries) {
            std::string t;
            for (int k = 0; t.size() < static_cast<size_t>(2048 + (f * 37 + d * 101) % 2048); ++k)
                t += "word" + std::to_string((k * 7 + f) % 97) + " ";
            WriteFile(src / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".txt"), t);
        }
    std::string deep;
    for (int level = 0; level < 20; ++level, ++entries) deep += std::string(250, static_cast<char>('a' + level)) + "/";
    deep += "leaf.txt";
    ++entries;
    ASSERT_GT(deep.size(), 5000u);
    writeDeep(src, deep, "at the end of a long path\n");

    // Under a limit of 20 the library runs out of handles and waits for them; the
    // sanitizers' runtime needs handles of its own to check memory then, so a
    // sanitized build takes the limit of 64 alone.
    std::vector<rlim_t> limits{64, 20};
#if defined(__SANITIZE_ADDRESS__)
    limits.pop_back();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    limits.pop_back();
#endif
#endif
    std::string first;
    for (rlim_t limit : limits) {
        SCOPED_TRACE("open files " + std::to_string(limit));
        const fs::path archive = out / ("x" + std::to_string(limit) + ".lzh");
        std::string report;
        ASSERT_EQ(unlhaWithOpenFiles(limit, createLine(archive, src), out, &report), 0) << report.substr(report.size() > 3000 ? report.size() - 3000 : 0);
        EXPECT_EQ(report.find("Too many open files"), std::string::npos);
        EXPECT_EQ(expectStrictReadersAccept(archive), entries);
        std::string text;
        EXPECT_EQ(run({"lhasa", "t", archive.string()}, &text), 0);
        EXPECT_EQ(text.find("CRC error"), std::string::npos);
        if (first.empty()) first = ReadFile(archive);
        EXPECT_TRUE(ReadFile(archive) == first);
    }
    // Neither lhasa nor bsdtar makes a path over the system's limit, so members are decoded
    // to stdout.
    EXPECT_EQ(printed(out / "x64.lzh", deep), "at the end of a long path\n");
    EXPECT_EQ(printed(out / "x64.lzh", "d7/f42.txt"), ReadFile(src / "d7/f42.txt"));
}

// Links are stored as LHA for Unix stores them, -lhd- members named "path|target", which
// lhasa and bsdtar restore as links; an update takes a changed link, and a path that turned
// from a link into a file, or back, whatever its time.
TEST_F(UnlhaArchiveTest, LinksAreStoredRestoredAndUpdated) {
    WriteFile(src / "f.txt", "the file");
    WriteFile(src / "d/g.txt", "below d");
    const std::vector<std::pair<std::string, std::string>> links = {
        {"to-file", "f.txt"},       {"d/up", "../f.txt"},     {"to-dir", "d"},
        {"slash", "d/"},            {"absolute", "/etc/hostname"}, {"dangling", "nowhere/x"},
        {"d/deeper", "../d/../f.txt"},
    };
    for (const auto& [path, target] : links) {
        fs::create_symlink(target, src / path);
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (src / path).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    }
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(expectStrictReadersAccept(archive), 3 + links.size());
    auto expectLinks = [&](const fs::path& x, const char* reader) {
        for (const auto& [path, target] : links) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(x / path, ec).string(), target) << reader << " " << path;
        }
    };
    for (const char* reader : {"lhasa", "bsdtar"}) {
        SCOPED_TRACE(reader);
        if (!installed(reader)) continue;
        const fs::path x = extractWith(reader, archive);
        expectLinks(x, reader);
        EXPECT_EQ(ReadFile(x / "d/g.txt"), "below d");
    }

    // A new target, and a link that became a file dated back: both taken.
    const time_t later = time(nullptr) + 100;
    fs::remove(src / "to-file");
    fs::create_symlink("d/g.txt", src / "to-file");
    struct timespec times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src / "to-file").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    fs::remove(src / "dangling");
    WriteFile(src / "dangling", "a file now");
    setTime(src / "dangling", 1000000000);
    r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("updated -lhd-          0 ->          0   0.0%  to-file\r\n"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("kept    -lhd-          0 ->          0   0.0%  d/up\r\n"), std::string::npos) << r.report;
    EXPECT_EQ(expectStrictReadersAccept(archive), 3 + links.size());
    const fs::path x = extractWith("lhasa", archive);
    EXPECT_EQ(fs::read_symlink(x / "to-file").string(), "d/g.txt");
    EXPECT_EQ(ReadFile(x / "dangling"), "a file now");
    EXPECT_FALSE(fs::is_symlink(x / "dangling"));
    EXPECT_EQ(fs::read_symlink(x / "d/up").string(), "../f.txt");
}

// A link that no reader could give back (a '|' in its path would split it elsewhere) fails
// the call, as a FIFO does, so the backup is not reported a success without it.
TEST_F(UnlhaArchiveTest, ALinkThatCannotBeStoredFailsTheCall) {
    WriteFile(src / "f.txt", "x");
    fs::create_symlink("f.txt", src / "a|b");
    Result r = callUnlha(createLine(out / "x.lzh", src));
    EXPECT_EQ(r.rc, lha::kIncomplete);
    EXPECT_NE(r.report.find("a|b"), std::string::npos) << r.report;
    EXPECT_EQ(listed(out / "x.lzh"), (std::set<std::string>{"f.txt"}));
}

// Our members hold '\' as a byte of a name, never a separator, and read back as they were
// stored: an update of a tree with '\' in its names, or with code page 932 names whose second
// byte is 0x5C (表 = 95 5C, ソ = 83 5C), keeps one member per entry however often it runs.
// The separator rule is kept for the name field of header levels 0 and 1, where MS-DOS-era
// tools put the whole path with '\' between components (code page 932 aware).
TEST_F(UnlhaArchiveTest, BackslashIsAByteOfANameExceptInOldHeaderLevels) {
    const std::string hyo = "\x95\x5C", so = "\x83\x5C";
    const std::vector<std::string> files = {"a\\b/n\\1.txt", hyo + "/" + so + ".txt", so + "/" + hyo + "/x.txt",
                                            "plain.txt"};
    for (const auto& f : files) WriteFile(src / f, f);
    const size_t entries = static_cast<size_t>(
        std::distance(fs::recursive_directory_iterator(src), fs::recursive_directory_iterator()));
    const fs::path archive = out / "x.lzh";
    ASSERT_EQ(callUnlha(createLine(archive, src)).rc, 0);
    for (int update = 1; update <= 3; ++update) {
        SCOPED_TRACE("update " + std::to_string(update));
        const std::string& changed = files[static_cast<size_t>(update) % files.size()];
        WriteFile(src / changed, "version " + std::to_string(update));
        setTime(src / changed, time(nullptr) + 100 * update);
        Result r = callUnlha(createLine(archive, src, "", "f"));
        ASSERT_EQ(r.rc, 0) << r.report;
        EXPECT_EQ(expectStrictReadersAccept(archive), entries);
        expectSameTree(src, extract(archive));
    }
    if (installed("bsdtar")) {
        // bsdtar cannot make the code page 932 names in any locale (it fails at the end for
        // them); the '\' names it keeps. Its patterns take '\' as an escape.
        std::string text;
        run({"bsdtar", "-xf", archive.string(), "-C", out.string(), "a\\\\b/n\\\\1.txt"}, &text);
        EXPECT_EQ(ReadFile(out / "a\\b/n\\1.txt"), files[0]);
    }

    // Archives of levels 0 and 1 with '\' between components: their members are the tree's
    // files, kept (not newer), not stored a second time beside them.
    for (const auto& f : files) setTime(src / f, 970000000);  // 2000-09-26, before the members
    auto oldHeader = [&](int level, const std::string& name, const std::string& data) {
        // Base header of level 0 or 1, -lh0-, MS-DOS time 2001-01-01 00:00 local time.
        std::string b = "-lh0-";
        auto le32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
        };
        le32(static_cast<uint32_t>(data.size()));
        le32(static_cast<uint32_t>(data.size()));
        le32((21u << 25) | (1u << 21) | (1u << 16));  // 2001-01-01 00:00
        b += '\x20';
        b += static_cast<char>(level);
        b += static_cast<char>(name.size());
        b += name;
        const uint16_t crc = lha::Crc16::Of(data.data(), data.size());
        b += static_cast<char>(crc & 0xFF);
        b += static_cast<char>(crc >> 8);
        if (level == 1) b += std::string("M\0\0", 3);
        uint8_t sum = 0;
        for (char c : b) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        return std::string(1, static_cast<char>(b.size())) + static_cast<char>(sum) + b + data;
    };
    for (int level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::string bytes;
        for (const auto& f : files) {
            std::string name = f;
            for (auto& c : name)
                if (c == '/') c = '\\';
            bytes += oldHeader(level, name, "old " + f);
        }
        WriteFile(archive, bytes + std::string(1, '\0'));
        Result r = callUnlha(createLine(archive, src, "", "f"));
        ASSERT_EQ(r.rc, 0) << r.report;
        EXPECT_EQ(expectStrictReadersAccept(archive), entries + 1);
        const fs::path x = extract(archive);
        EXPECT_EQ(ReadFile(x / files[1]), "old " + files[1]);
        EXPECT_EQ(ReadFile(x / files[2]), "old " + files[2]);
        EXPECT_EQ(ReadFile(x / "plain.txt"), "old plain.txt");
        // "a\b\n\1.txt" is a path of four levels there; the tree's a\b/n\1.txt is another file.
        EXPECT_EQ(ReadFile(x / "a/b/n/1.txt"), "old " + files[0]);
        EXPECT_EQ(ReadFile(x / files[0]), ReadFile(src / files[0]));
    }
}

// An old member no reader can give back is dropped with a report line, not written again
// under success; its file, where still in the tree, is stored anew.
TEST_F(UnlhaArchiveTest, BrokenOldMembersAreDroppedAndTheirFilesStoredAnew) {
    const uint32_t when = 1000000000;
    for (const char* f : {"good.txt", "sizes.txt", "method.txt"}) {
        WriteFile(src / f, std::string("tree ") + f);
        setTime(src / f, when - 100);  // older than the members: they would be kept
    }
    lha::MemberHeader sizes = storedHeader("sizes.txt", "ab", when);
    sizes.originalSize = 131074;
    lha::MemberHeader method = storedHeader("method.txt", "member data", when);
    method.method = "-lid-";
    const std::string nulName("nul\0name.txt", 12);
    struct Case {
        const char* what;
        lha::MemberHeader h;
        std::string data;
        const char* says;
    } cases[] = {
        {"sizes that disagree", sizes, "ab", "sizes.txt: stored with 2 bytes for a file of 131074"},
        {"unknown method", method, "member data", "method.txt: unknown method -lid-"},
        {"NUL in the name", storedHeader(nulName, "x", when), "x", "its name holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = out / "x.lzh";
        WriteFile(archive, archiveOf({{storedHeader("good.txt", "member good", when), "member good"}, {c.h, c.data}}));
        Result r = callUnlha(createLine(archive, src, "", "f"));
        ASSERT_EQ(r.rc, 0) << r.report;
        EXPECT_NE(r.report.find("Dropped a damaged member of the archive, "), std::string::npos) << r.report;
        EXPECT_NE(r.report.find(c.says), std::string::npos) << r.report;
        EXPECT_EQ(expectStrictReadersAccept(archive), 3u);
        std::string text;
        EXPECT_EQ(run({"lhasa", "t", archive.string()}, &text), 0) << text;
        EXPECT_EQ(listed(archive), (std::set<std::string>{"good.txt", "method.txt", "sizes.txt"}));
        if (installed("bsdtar")) {
            EXPECT_EQ(run({"bsdtar", "-tf", archive.string()}, &text), 0) << text;
        }
        for (const char* reader : {"lhasa", "unar"}) {
            if (!installed(reader)) continue;
            const fs::path x = extractWith(reader, archive);
            EXPECT_EQ(ReadFile(x / "good.txt"), "member good") << reader;
            EXPECT_EQ(ReadFile(x / "sizes.txt"), "tree sizes.txt") << reader;
            EXPECT_EQ(ReadFile(x / "method.txt"), "tree method.txt") << reader;
        }
    }
}

// Times before 1970 and after 2106 are stored as the nearest the 32-bit header holds, the
// report says so, and an update keeps such members as they are.
TEST_F(UnlhaArchiveTest, TimesOutsideTheHeadersAreClampedAndNamed) {
    struct Case {
        const char* name;
        time_t t;
        uint32_t stored;
        const char* says;
    } cases[] = {
        {"early.txt", -86400 * 365, 0, "Time of early.txt lies before 1970: stored as 1970-01-01 00:00:00 UTC"},
        {"late.txt", static_cast<time_t>(0x100000000ll + 86400), 0xFFFFFFFFu,
         "Time of late.txt lies after 2106: stored as 2106-02-07 06:28:15 UTC"},
        {"edge.txt", static_cast<time_t>(0xFFFFFFFFll), 0xFFFFFFFFu, nullptr},
    };
    for (const Case& c : cases) {
        WriteFile(src / c.name, c.name);
        struct timespec ts[2] = {{c.t, 0}, {c.t, 0}};
        if (utimensat(AT_FDCWD, (src / c.name).c_str(), ts, 0) != 0) GTEST_SKIP() << "the file system cannot hold the time";
        struct stat st;
        ASSERT_EQ(stat((src / c.name).c_str(), &st), 0);
        if (st.st_mtime != c.t) GTEST_SKIP() << "the file system cannot hold the time";
    }
    const fs::path archive = out / "x.lzh";
    Result r = callUnlha(createLine(archive, src));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(expectStrictReadersAccept(archive), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.says) {
            EXPECT_NE(r.report.find(c.says), std::string::npos) << r.report;
        } else {
            EXPECT_EQ(r.report.find(std::string("Time of ") + c.name), std::string::npos) << r.report;
        }
    }
    for (const char* reader : {"lhasa", "bsdtar"}) {
        if (!installed(reader)) continue;
        const fs::path x = extractWith(reader, archive);
        for (const Case& c : cases) {
            // lhasa takes a time of 0 for none and leaves the time of extraction.
            if (c.stored == 0 && std::string(reader) == "lhasa") continue;
            struct stat st;
            ASSERT_EQ(stat((x / c.name).c_str(), &st), 0);
            EXPECT_EQ(static_cast<uint64_t>(st.st_mtime), c.stored) << reader << " " << c.name;
        }
    }
    // The member of the early file holds the time the tree gives it, so it is kept.
    r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("kept    -lh0-          9 ->          9 100.0%  early.txt\r\n"), std::string::npos) << r.report;
    EXPECT_EQ(r.report.find("Time of early.txt"), std::string::npos) << r.report;
    EXPECT_EQ(expectStrictReadersAccept(archive), 3u);
}

// A file of 4 GiB and more is no longer left out: here a sparse one of 4 GiB + 1 byte whose
// member is kept by an update (coding 4 GiB anew takes half a minute; that path was checked
// by hand with five readers). The member keeps its 64-bit sizes, and bsdtar lists them.
TEST_F(UnlhaArchiveTest, AFileOf4GiBAndMoreIsTakenAndItsMemberKeepsItsSizes) {
    const uint64_t size = 0x100000001ull;
    {
        const int fd = open((src / "disk.img").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sparse = ftruncate(fd, static_cast<off_t>(size)) == 0;
        close(fd);
        if (!sparse) GTEST_SKIP() << "the file system cannot hold a sparse file of 4 GiB";
    }
    setTime(src / "disk.img", 1000000000);
    WriteFile(src / "new.txt", "added");
    // The old member's data is not read by an update, only copied: 100 bytes stand for it.
    lha::MemberHeader big = storedHeader("disk.img", "", 1000000000);
    big.method = "-lh5-";
    big.compressedSize = 100;
    big.originalSize = size;
    const fs::path archive = out / "x.lzh";
    WriteFile(archive, archiveOf({{big, std::string(100, 'z')}}));
    Result r = callUnlha(createLine(archive, src, "", "f"));
    ASSERT_EQ(r.rc, 0) << r.report;
    EXPECT_NE(r.report.find("kept    -lh5- 4294967297 ->        100   0.0%  disk.img\r\n"), std::string::npos) << r.report;
    // The kept member's header comes out as it went in, 64-bit sizes and all.
    const std::string bytes = ReadFile(archive);
    const std::vector<uint8_t> header = lha::BuildHeader(big);
    EXPECT_EQ(bytes.substr(0, header.size()), std::string(header.begin(), header.end()));
    EXPECT_EQ(bytes.substr(header.size(), 100), std::string(100, 'z'));
    if (installed("bsdtar")) {
        std::string text;
        EXPECT_EQ(run({"bsdtar", "-tvf", archive.string()}, &text), 0) << text;
        EXPECT_NE(text.find(" 4294967297 "), std::string::npos) << text;
        EXPECT_NE(text.find("new.txt"), std::string::npos) << text;
    }
}
