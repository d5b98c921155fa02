#include "engine/BackupLog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/BackupJob.h"
#include "engine/CopyBackup.h"
#include "platform/FileSystem.h"

using namespace enginetest;

namespace {

class BackupLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testhooks::SetFixedLocalTime(kFixedTime);
        job.logEnabled = 1;
        logPath = dir / "log.txt";
    }
    void TearDown() override { platform::testhooks::SetFixedLocalTime(std::nullopt); }

    TempDir dir;
    BackupJob job;
    std::string logPath;
};

}  // namespace

TEST_F(BackupLogTest, ResultLineBytesAreExact) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    EXPECT_EQ(log.WriteResult(job, "000", "/src/a.txt", "/dst/a.txt", logmsg::kSuccess), 1);
    ASSERT_EQ(log.Close(), 1);

    // "バックアップに成功しました。" in code page 932.
    const std::string message =
        "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xc9\x90\xac\x8c\xf7\x82\xb5\x82\xdc"
        "\x82\xb5\x82\xbd\x81\x42";
    EXPECT_EQ(ReadFile(logPath),
              "000\tMar 05 Mon 09:07:03 2001\t/src/a.txt\t/dst/a.txt\t" + message + "\r\n");
}

TEST_F(BackupLogTest, TimeFieldKeepsItsWidthPattern) {
    struct Case {
        platform::LocalTime time;
        const char* text;
    } cases[] = {
        {{2001, 3, 5, 1, 9, 7, 3}, "Mar 05 Mon 09:07:03 2001"},
        {{1999, 12, 31, 5, 23, 59, 59}, "Dec 31 Fri 23:59:59 1999"},
        {{2024, 1, 1, 1, 0, 0, 0}, "Jan 01 Mon 00:00:00 2024"},
        {{2030, 9, 14, 6, 12, 5, 9}, "Sep 14 Sat 12:05:09 2030"},
    };
    for (const Case& c : cases) {
        platform::testhooks::SetFixedLocalTime(c.time);
        EXPECT_EQ(FormatLogTime(), c.text);
    }
}

TEST_F(BackupLogTest, EachLineIsEncodedOnItsOwn) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    log.WriteLine(job, "ﾚﾃﾞｨ");              // code page 932 holds it: one byte each
    log.WriteLine(job, "ﾚﾃﾞｨ 😀");           // it does not: UTF-8, nothing replaced
    log.WriteLine(job, std::string("\xFF\xFE", 2));  // a name valid in neither: as it is
    log.WriteLine(job, "");
    log.WriteLine(job, "ﾚﾃﾞｨ\r\n😀\r\nﾚﾃﾞｨ");  // an archiver's report: each of its lines too
    log.Close();
    EXPECT_EQ(ReadFile(logPath), "\xDA\xC3\xDE\xA8\r\n"
                                 "ﾚﾃﾞｨ 😀\r\n"
                                 "\xFF\xFE\r\n"
                                 "\r\n"
                                 "\xDA\xC3\xDE\xA8\r\n😀\r\n\xDA\xC3\xDE\xA8\r\n");
}

TEST_F(BackupLogTest, LoggingOffOrClosedFileWritesNothingAndGoesOn) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    BackupJob off = job;
    off.logEnabled = 0;
    EXPECT_EQ(log.WriteLine(off, "never"), 1);
    off.logEnabled = 2;  // only exactly 1 means on
    EXPECT_EQ(log.WriteResult(off, "000", "a", "b", "c"), 1);
    log.Close();
    EXPECT_EQ(ReadFile(logPath), "");

    // A write error is swallowed: the caller just gets 0.
    BackupLog closed;
    EXPECT_EQ(closed.WriteLine(job, "lost"), 0);
}

TEST_F(BackupLogTest, GatheredLinesGoOutInOrderBeforeAnyOtherLine) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    log.GatherResult(job, "000", "/s/a", "/d/a", logmsg::kSuccess);
    log.GatherResult(job, "006", "/s/b", "/d/b", logmsg::kCopyFailed);
    EXPECT_EQ(log.Gathered(), 2u);
    EXPECT_EQ(ReadFile(logPath), "");  // not yet written
    log.WriteLine(job, "mark");
    EXPECT_EQ(log.Gathered(), 0u);
    log.GatherResult(job, "003", "/s/c", "/d/c", logmsg::kExcludedExt);
    log.WriteResult(job, "005", "/s/d", "/d/d", logmsg::kDestNewer);
    log.GatherResult(job, "000", "/s/e", "/d/e", logmsg::kSuccess);
    ASSERT_EQ(log.Close(), 1);

    BackupLog direct;
    const std::string directPath = dir / "direct.txt";
    ASSERT_EQ(direct.OpenForAppend(directPath), 1);
    direct.WriteResult(job, "000", "/s/a", "/d/a", logmsg::kSuccess);
    direct.WriteResult(job, "006", "/s/b", "/d/b", logmsg::kCopyFailed);
    direct.WriteLine(job, "mark");
    direct.WriteResult(job, "003", "/s/c", "/d/c", logmsg::kExcludedExt);
    direct.WriteResult(job, "005", "/s/d", "/d/d", logmsg::kDestNewer);
    direct.WriteResult(job, "000", "/s/e", "/d/e", logmsg::kSuccess);
    direct.Close();
    EXPECT_EQ(ReadFile(logPath), ReadFile(directPath));
    EXPECT_EQ(log.Tally().lines, direct.Tally().lines);
}

// A write that fails part way (here the file size limit, at every byte of a
// run of three lines) leaves the file as writing the lines one by one does.
TEST_F(BackupLogTest, AFailedGatheredWriteLosesWhatALineByLineWriteLoses) {
    const struct { const char* code; const char* path; const char* message; } lines[] = {
        {"000", "/src/one", logmsg::kSuccess},
        {"006", "/src/two/longer name", logmsg::kCopyFailed},
        {"000", "/src/3", logmsg::kSuccess},
    };
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::size_t whole = 0;
    for (std::size_t limit = 0;; ++limit) {
        const std::string oneByOne = dir / ("one-" + std::to_string(limit));
        const std::string gathered = dir / ("gathered-" + std::to_string(limit));
        struct rlimit lowered = saved;
        lowered.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        BackupLog a, b;
        int aOk = 1, bOk = 1;
        if (a.OpenForAppend(oneByOne) == 1 && b.OpenForAppend(gathered) == 1) {
            for (const auto& l : lines) {
                aOk &= a.WriteResult(job, l.code, l.path, "/dst", l.message);
                b.GatherResult(job, l.code, l.path, "/dst", l.message);
            }
            bOk = b.WriteGathered();
        }
        a.Close();
        b.Close();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        const std::string expected = ReadFile(oneByOne);
        EXPECT_EQ(ReadFile(gathered), expected) << "limit " << limit;
        EXPECT_EQ(bOk, aOk) << "limit " << limit;
        if (whole == 0 && aOk == 1) whole = limit;
        if (aOk == 1) break;
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_GT(whole, 100u);  // every byte of the three lines was a cut
}

// A write that fails once, at any byte of a run of lines: the line it fell
// in keeps its first bytes, every later line is written whole.
TEST_F(BackupLogTest, AGatheredWriteThatFailsOnceLosesOnlyTheRestOfItsLine) {
    BackupLog whole;
    const std::string wholePath = dir / "whole.txt";
    ASSERT_EQ(whole.OpenForAppend(wholePath), 1);
    const char* paths[] = {"/src/one", "/src/two/longer name", "/src/3"};
    for (const char* p : paths) whole.WriteResult(job, "000", p, "/dst", logmsg::kSuccess);
    whole.Close();
    const std::string all = ReadFile(wholePath);
    std::vector<std::size_t> ends;
    for (std::size_t at = all.find("\r\n"); at != std::string::npos; at = all.find("\r\n", at + 2))
        ends.push_back(at + 2);
    ASSERT_EQ(ends.size(), 3u);

    for (std::size_t cut = 0; cut < all.size(); ++cut) {
        const std::string path = dir / ("cut-" + std::to_string(cut));
        BackupLog log;
        ASSERT_EQ(log.OpenForAppend(path), 1);
        for (const char* p : paths) log.GatherResult(job, "000", p, "/dst", logmsg::kSuccess);
        platform::testhooks::SetAppendFault(static_cast<long long>(cut));
        EXPECT_EQ(log.WriteGathered(), 0);
        platform::testhooks::SetAppendFault(-1);
        log.Close();
        const std::size_t end = *std::upper_bound(ends.begin(), ends.end(), cut);
        EXPECT_EQ(ReadFile(path), all.substr(0, cut) + all.substr(end)) << "cut at " << cut;
    }
}

TEST_F(BackupLogTest, OpenAppendsNeverTruncatesAndRefusesASecondOpener) {
    WriteFile(logPath, "earlier\r\n");
    BackupLog first;
    ASSERT_EQ(first.OpenForAppend(logPath), 1);
    first.WriteLine(job, "one");
    BackupLog second;
    EXPECT_EQ(second.OpenForAppend(logPath), 0);
    first.Close();
    EXPECT_EQ(ReadFile(logPath), "earlier\r\none\r\n");

    BackupLog bad;
    EXPECT_EQ(bad.OpenForAppend(""), 0);
    EXPECT_EQ(bad.OpenForAppend(dir / "missing/log.txt"), 0);
}

// Each field is encoded on its own: a name that code page 932 cannot hold, or
// that is not UTF-8 at all, leaves the message in code page 932, and so does
// such an extension in a "011" message.
TEST_F(BackupLogTest, FieldsAreEncodedOnTheirOwn) {
    BackupLog log;
    ASSERT_EQ(log.OpenForAppend(logPath), 1);
    const std::string jp = "/写真/a.jpg";
    const std::string emoji = "/😀/a.jpg";
    const std::string raw("/\xFF/a", 4);
    log.WriteResult(job, "000", jp, jp, logmsg::kSuccess);
    log.WriteResult(job, "000", jp, emoji, logmsg::kSuccess);
    log.WriteResult(job, "006", raw, jp, logmsg::kCopyFailed);
    const std::string ext011 = std::string(logmsg::kExtPrefix) + "😀" + logmsg::kExtSuffix;
    log.WriteResult(job, "011", "", "", ext011);
    log.Close();
    const std::string time = "\tMar 05 Mon 09:07:03 2001\t";
    auto cp = [](const std::string& s) { return *platform::Utf8ToCp932(s); };
    EXPECT_EQ(ReadFile(logPath),
              "000" + time + cp(jp) + "\t" + cp(jp) + "\t" + cp(logmsg::kSuccess) + "\r\n" +
              "000" + time + cp(jp) + "\t" + emoji + "\t" + cp(logmsg::kSuccess) + "\r\n" +
              "006" + time + raw + "\t" + cp(jp) + "\t" + cp(logmsg::kCopyFailed) + "\r\n" +
              "011" + time + "\t\t" + cp(logmsg::kExtPrefix) + "😀" + cp(logmsg::kExtSuffix) + "\r\n");
}

// A result line shows each name escaped and encoded, also for the bytes at
// the edges of plain printable ASCII, which a line writes as they are.
TEST_F(BackupLogTest, ResultLineShowsEachNameEscapedAtTheEdgesOfPlainAscii) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {" ~/plain name.txt", " ~/plain name.txt"},
        {"a\x1F" "b", "a\\x1Fb"},
        {"a\x7F" "b", "a\\x7Fb"},
        {"a\\b", "a\\\\b"},
        {"a\tb", "a\\x09b"},
        {"/写真", *platform::Utf8ToCp932("/写真")},
        {"nel\u0085", "nel\\xC2\\x85"},
        {std::string("\x80", 1), std::string("\x80", 1)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string path = dir / ("case" + std::to_string(n++) + ".txt");
        BackupLog log;
        ASSERT_EQ(log.OpenForAppend(path), 1);
        log.WriteResult(job, "005", c.name, c.name, logmsg::kDestNewer);
        log.WriteResult(job, std::string("006"), c.name, "", std::string(logmsg::kCopyFailed));
        ASSERT_EQ(log.Close(), 1);
        const std::string time = "\tMar 05 Mon 09:07:03 2001\t";
        EXPECT_EQ(ReadFile(path), "005" + time + c.shown + "\t" + c.shown + "\t" +
                                      *platform::Utf8ToCp932(logmsg::kDestNewer) + "\r\n" + "006" + time +
                                      c.shown + "\t\t" + *platform::Utf8ToCp932(logmsg::kCopyFailed) + "\r\n");
    }
}

TEST(EscapeLogName, ControlsAndBackslashesAreWrittenVisibly) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"plain/データ.txt", "plain/データ.txt"},
        {"x\r\n000\tthesis.tex", "x\\x0D\\x0A000\\x09thesis.tex"},
        {std::string("nul\0", 4) + "\x1F\x7F", "nul\\x00\\x1F\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"\\x0D", "\\\\x0D"},  // a name that looks like an escape stays apart from one
        {"nel\u0085 c1\u009F sep\u2028\u2029", "nel\\xC2\\x85 c1\\xC2\\x9F sep\\xE2\\x80\\xA8\\xE2\\x80\\xA9"},
        {"\u00A0nbsp\u2027", "\u00A0nbsp\u2027"},  // neighbours of the controls stay
        // Not UTF-8: code page 932 bytes, whose second byte 0x5C (ソ, 表) is no backslash.
        {"\x83\x5C\x95\x5C\\\x01", "\x83\x5C\x95\x5C\\\\\\x01"},
        {"\xFF\x85\t", "\xFF\x85\\x09"},  // no C1 rule outside UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeLogName(c.name), c.shown) << c.name;
}

// Names straight from the file system, through the copy backup.
class LogNamesTest : public JobTest {
protected:
    std::vector<std::string> RunCopy() {
        BackupLog log;
        EXPECT_EQ(log.OpenForAppend(logPath), 1);
        CopyBackup(job, log);
        log.Close();
        std::vector<std::string> lines;
        const std::string bytes = ReadFile(logPath);
        for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(bytes.substr(at, end - at));
        return lines;
    }
};

// A file from a Windows disk whose name is code page 932 bytes: the whole line
// still reads as code page 932, the name as the characters it was.
TEST_F(LogNamesTest, Cp932NamedFileKeepsTheLineInCp932) {
    const std::string name = *platform::Utf8ToCp932("ソ表.txt");  // 83 5C 95 5C: two 0x5C trail bytes
    ASSERT_FALSE(platform::IsValidUtf8(name));
    WriteFile(src + "/" + name, "x");
    std::vector<std::string> lines = RunCopy();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "000\tMar 05 Mon 09:07:03 2001\t" + src + "/" + name + "\t" + dst + "/" + name +
                            "\t" + *platform::Utf8ToCp932(logmsg::kSuccess));
    EXPECT_EQ(platform::Cp932ToUtf8(lines[0]),
              "000\tMar 05 Mon 09:07:03 2001\t" + src + "/ソ表.txt\t" + dst + "/ソ表.txt\t" + logmsg::kSuccess);
}

// A crafted name once wrote a whole false success line for a file that does
// not exist; escaped, it stays one field of one line.
TEST_F(LogNamesTest, ANameCannotForgeALine) {
    const std::string forged = "000\tMar 05 Mon 09:07:03 2001\tthesis.tex\tthesis.tex\t" +
                               std::string(logmsg::kSuccess);
    const std::string name = "x\r\n" + forged + "\r\n";
    WriteFile(src + "/" + name, "x");
    std::vector<std::string> lines = RunCopy();
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> fields = Fields(DecodeLogLine(lines[0]));
    ASSERT_EQ(fields.size(), 5u);
    const std::string shown = "x\\x0D\\x0A000\\x09Mar 05 Mon 09:07:03 2001\\x09thesis.tex\\x09thesis.tex\\x09" +
                              std::string(logmsg::kSuccess) + "\\x0D\\x0A";
    EXPECT_EQ(fields[0], "000");
    EXPECT_EQ(fields[2], src + "/" + shown);
    EXPECT_EQ(fields[3], dst + "/" + shown);
    EXPECT_EQ(ReadFile(dst + "/" + name), "x") << "the file itself is copied under its own name";
}
