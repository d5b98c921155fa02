#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TextCodec.h"
#include "tests/support/TestFiles.h"

using platform::IniFile;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    // Names in dir other than the given file: temporary files left behind show here.
    std::vector<std::string> Others(const std::string& keep) const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != keep) names.push_back(e.path().filename().string());
        return names;
    }
    testsupport::TempDir scratch{"brennick-ini"};
    fs::path dir;
};

TEST_F(IniFileTest, ReadRules) {
    const fs::path p = dir / "a.ini";
    const std::string longValue(5000, 'x');
    WriteFile(p,
               "stray=before any section\r\n"
               "[Base]\r\n"
               "Name=first\r\n"
               "name=second\r\n"
               "  Spaced  =   padded value \t\r\n"
               "Quoted=\"  in quotes  \"\r\n"
               "Single='one'\r\n"
               "Half=\"open\r\n"
               "Empty=\r\n"
               "Long=" + longValue + "\r\n"
               "; Comment=not a key\r\n"
               "[Broken\r\n"
               "AfterBroken=still in Base\r\n"
               "[base]\r\n"
               "Other=from the duplicate section\r\n"
               "[End]\n"
               "Last=no line end");
    IniFile ini(p.string());
    ASSERT_EQ(ini.state(), IniFile::State::Loaded);

    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"BASE", "NAME", "first"},             // case ignored, first duplicate wins
        {"Base", "Spaced", "padded value"},    // blanks around name and value dropped
        {"Base", "Quoted", "  in quotes  "},   // one pair of quotes dropped, inner blanks kept
        {"Base", "Single", "one"},
        {"Base", "Half", "\"open"},            // a lone quote is part of the value
        {"Base", "Empty", ""},
        {"Base", "Long", longValue.substr(0, 4095)},
        {"Base", "; Comment", "<default>"},
        {"Base", "Other", "<default>"},        // the later section of the same name is not read
        {"Base", "Missing", "<default>"},
        {"Nowhere", "Name", "<default>"},
        {"", "stray", "<default>"},            // lines before the first section belong to none
        {"Base", "AfterBroken", "still in Base"},  // "[Broken" is no header
        {"End", "Last", "no line end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, CutNeverSplitsACharacter) {
    const fs::path p = dir / "a.ini";
    // 4094 ASCII bytes then a three-byte character: the cut at 4095 falls inside it.
    WriteFile(p, "[S]\nK=" + std::string(4094, 'a') + "\xE2\x82\xAC" + "\n");
    std::string v = IniFile(p.string()).GetString("S", "K", "");
    EXPECT_EQ(v, std::string(4094, 'a'));
}

// The original platform's 4096-byte buffer holds bytes of the file: a code
// page 932 value of 4000 bytes (6000 in UTF-8) comes back whole.
TEST_F(IniFileTest, CutIsMeasuredInTheFilesBytes) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string de = "デ";  // two bytes in code page 932, three in UTF-8
    struct Case {
        std::string value;     // UTF-8
        std::string expected;  // what comes back from the code page 932 file
    } cases[] = {
        {repeat(de, 2000), repeat(de, 2000)},                   // 4000 bytes: whole
        {repeat(de, 2100), repeat(de, 2047)},                   // 4095 would split a character
        {"a" + repeat(de, 2100), "a" + repeat(de, 2047)},       // 4095 ends on a boundary
        {repeat("ｱ", 4100), repeat("ｱ", 4095)},                 // one byte each
        {repeat(de, 2047) + "\t", repeat(de, 2047)},            // the cut comes after the trim
    };
    const fs::path p = dir / "long.ini";
    std::string file = "[S]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "k" + std::to_string(i) + "=" + *platform::Utf8ToCp932(cases[i].value) + "\r\n";
    WriteFile(p, file);
    IniFile ini(p.string());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.GetString("S", "k" + std::to_string(i), ""), cases[i].expected) << i;

    // The same text in a UTF-8 file is cut at 4095 of its own bytes.
    WriteFile(p, std::string(platform::kUtf8Bom) + "[S]\r\nk=" + repeat(de, 2000) + "\r\n");
    EXPECT_EQ(IniFile(p.string()).GetString("S", "k", ""), repeat(de, 1365));
}

// The original platform's reader hands names and values out as C strings: a
// NUL ends them. A NUL kept inside a path made the walk reopen the source
// under ever longer names.
TEST_F(IniFileTest, ANulEndsAValueAndAName) {
    const fs::path p = dir / "nul.ini";
    using namespace std::string_literals;
    WriteFile(p, "[S\0junk]\r\nFrom=src\0/sub\r\nQuoted=\" a \"\0x\r\nKey\0junk=v\r\nCp="s +
                     *platform::Utf8ToCp932("データ") + "\0\x83\r\n"s);
    IniFile ini(p.string());
    EXPECT_EQ(ini.GetString("S", "From", ""), "src");
    EXPECT_EQ(ini.GetString("S", "Quoted", ""), " a ");
    EXPECT_EQ(ini.GetString("S", "Key", ""), "v");
    EXPECT_EQ(ini.GetString("S", "Cp", ""), "データ");

    // Rewriting a key leaves no NUL behind; other lines stay byte for byte.
    const std::string before = ReadFile(p);
    ASSERT_TRUE(ini.WriteString("S", "From", "src"));
    ASSERT_TRUE(ini.Commit());
    std::string expected = before;
    expected.replace(before.find("src"), 8, "src");
    EXPECT_EQ(ReadFile(p), expected);
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLines) {
    const fs::path p = dir / "a.ini";
    const std::string before =
        "; hand-written header\n"
        "[One]\n"
        "  keep = as it was  \n"
        "Value=old\n"
        "\n"
        "; trailing comment of One\r\n"
        "[Two]\r\n"
        "x=1\r\n"
        "[Gone]\r\n"
        "y=2\r\n"
        "[gone]\r\n"
        "z=3\r\n"
        "[Three]\r\n"
        "w=4";  // no line end at the end of the file
    WriteFile(p, before);
    IniFile ini(p.string());
    ASSERT_TRUE(ini.WriteString("one", "VALUE", "new"));      // in place, name as in the file
    ASSERT_TRUE(ini.WriteString("One", "Added", "a"));        // after the last key of One
    ASSERT_TRUE(ini.WriteString("Two", "x", "1"));            // unchanged value: line untouched
    ASSERT_TRUE(ini.WriteString("Three", "v", "5"));          // after a line without line end
    ini.RemoveSection("GONE");                                // both sections of that name
    ASSERT_TRUE(ini.WriteString("New", "k", "v"));            // a new section at the end
    ASSERT_TRUE(ini.Commit());
    EXPECT_EQ(ReadFile(p),
              "; hand-written header\n"
              "[One]\n"
              "  keep = as it was  \n"
              "Value=new\r\n"
              "Added=a\r\n"
              "\n"
              "; trailing comment of One\r\n"
              "[Two]\r\n"
              "x=1\r\n"
              "[Three]\r\n"
              "w=4\r\n"
              "v=5\r\n"
              "[New]\r\n"
              "k=v\r\n");
    EXPECT_TRUE(Others("a.ini").empty());
}

TEST_F(IniFileTest, NewFileAndRewrittenSectionAfterRemoval) {
    const fs::path p = dir / "new.ini";
    IniFile ini(p.string());
    EXPECT_EQ(ini.state(), IniFile::State::Missing);
    ASSERT_TRUE(ini.WriteString("S", "a", "1"));
    ini.RemoveSection("S");
    ASSERT_TRUE(ini.WriteString("S", "b", "2"));
    ASSERT_TRUE(ini.Commit());
    EXPECT_EQ(ReadFile(p), "[S]\r\nb=2\r\n");
}

// Directory names may begin or end with blanks or quotes; written bare, the
// reader's stripping would bring back another directory.
TEST_F(IniFileTest, ValuesWithEdgeBlanksOrQuotesRoundTrip) {
    struct Case {
        std::string value;
        std::string stored;
    } cases[] = {
        {"/data/src ", "\"/data/src \""},
        {" /data/src", "\" /data/src\""},
        {"\t/tab", "\"\t/tab\""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"\"open", "\"\"open\""},
        {"close\"", "\"close\"\""},
        {"\"", "\"\"\""},
        {"'single'", "\"'single'\""},
        {"it's", "it's"},              // the reader keeps these as they are: bare
        {"/in ner/dir", "/in ner/dir"},
        {"", ""},
    };
    const fs::path p = dir / "q.ini";
    {
        IniFile ini(p.string());
        for (size_t i = 0; i < std::size(cases); ++i)
            ASSERT_TRUE(ini.WriteString("S", "k" + std::to_string(i), cases[i].value));
        ASSERT_TRUE(ini.Commit());
    }
    std::string expected = "[S]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += "k" + std::to_string(i) + "=" + cases[i].stored + "\r\n";
    EXPECT_EQ(ReadFile(p), expected);
    IniFile back(p.string());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(back.GetString("S", "k" + std::to_string(i), "<default>"), cases[i].value) << i;

    // Writing the same value again changes nothing.
    ASSERT_TRUE(back.WriteString("S", "k0", cases[0].value));
    EXPECT_EQ(back.Serialize(), expected);
}

TEST_F(IniFileTest, ValuesThatCannotBeALineAreRefused) {
    IniFile ini((dir / "a.ini").string());
    EXPECT_FALSE(ini.WriteString("S", "k", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("S", "k", "cr\rhere"));
    EXPECT_FALSE(ini.WriteString("S", "k", std::string("nul\0x", 5)));
    EXPECT_FALSE(ini.WriteString("S]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "k=j", "v"));
    EXPECT_FALSE(ini.WriteString("", "k", "v"));
    EXPECT_EQ(ini.Serialize(), "");  // nothing was added
    EXPECT_TRUE(ini.WriteString("S", "k", "= and ] are fine in a value"));
    EXPECT_EQ(ini.GetString("S", "k", ""), "= and ] are fine in a value");
}

TEST_F(IniFileTest, Encodings) {
    const std::string japanese = "C:/データ/バックアップ";
    const std::string cp932 = *platform::Utf8ToCp932(japanese);

    {  // Representable text is written in code page 932.
        const fs::path p = dir / "cp.ini";
        IniFile ini(p.string());
        ASSERT_TRUE(ini.WriteString("S", "Path", japanese));
        ASSERT_TRUE(ini.Commit());
        EXPECT_EQ(ReadFile(p), "[S]\r\nPath=" + cp932 + "\r\n");
        EXPECT_EQ(IniFile(p.string()).GetString("S", "Path", ""), japanese);
    }
    {  // One text that code page 932 cannot hold makes the whole file UTF-8.
        const fs::path p = dir / "u8.ini";
        WriteFile(p, "; " + cp932 + "\r\n[S]\r\nPath=" + cp932 + "\r\n");
        IniFile ini(p.string());
        EXPECT_EQ(ini.GetString("S", "Path", ""), japanese);
        ASSERT_TRUE(ini.WriteString("S", "Emoji", "😀 ß"));
        ASSERT_TRUE(ini.Commit());
        EXPECT_EQ(ReadFile(p), "\xEF\xBB\xBF\r\n; " + japanese + "\r\n[S]\r\nPath=" + japanese +
                                   "\r\nEmoji=😀 ß\r\n");
        IniFile back(p.string());
        EXPECT_EQ(back.GetString("S", "Emoji", ""), "😀 ß");
        EXPECT_EQ(back.GetString("S", "Path", ""), japanese);

        // Once the text is gone the file goes back to code page 932.
        IniFile again(p.string());
        ASSERT_TRUE(again.WriteString("S", "Emoji", "none"));
        ASSERT_TRUE(again.Commit());
        EXPECT_EQ(ReadFile(p), "; " + cp932 + "\r\n[S]\r\nPath=" + cp932 + "\r\nEmoji=none\r\n");
    }
    {  // A '\' trail byte ("ソ" is 0x83 0x5C) and ']' trail bytes do not confuse the parser.
        const fs::path p = dir / "trail.ini";
        const std::string so = *platform::Utf8ToCp932("ソ");
        ASSERT_EQ(so, "\x83\x5C");
        const std::string header = *platform::Utf8ToCp932("[表]");  // 表 is 0x95 0x5C
        WriteFile(p, header + "\r\nK=" + so + "\r\n");
        IniFile ini(p.string());
        EXPECT_EQ(ini.GetString("表", "K", ""), "ソ");
    }
    {  // A line that is valid in neither encoding stays byte for byte.
        const fs::path p = dir / "bad.ini";
        const std::string bad = "; \xFF\xFE junk\r\n";
        WriteFile(p, bad + "[S]\r\nPath=" + cp932 + "\r\n");
        IniFile ini(p.string());
        EXPECT_EQ(ini.GetString("S", "Path", ""), japanese);
        ASSERT_TRUE(ini.WriteString("S", "More", "テスト"));
        ASSERT_TRUE(ini.Commit());
        EXPECT_EQ(ReadFile(p), bad + "[S]\r\nPath=" + cp932 + "\r\nMore=" +
                                    *platform::Utf8ToCp932("テスト") + "\r\n");
    }
}

// Our UTF-8 files carry a first line holding only the byte-order mark, so
// that a file whose only non-ASCII text is "é" (C3 A9, two half-width
// katakana bytes in code page 932) is not read back as "ﾃｩ".
TEST_F(IniFileTest, MarkLineMakesAUtf8FileReadBackRight) {
    const fs::path p = dir / "e.ini";
    const std::string mark = "\xEF\xBB\xBF\r\n";
    {
        IniFile ini(p.string());
        ASSERT_TRUE(ini.WriteString("S", "Path", "/home/é"));
        ASSERT_TRUE(ini.Commit());
    }
    EXPECT_EQ(ReadFile(p), mark + "[S]\r\nPath=/home/é\r\n");
    EXPECT_EQ(IniFile(p.string()).GetString("S", "Path", ""), "/home/é");

    {  // A rewrite keeps exactly one mark line, in front.
        IniFile ini(p.string());
        ASSERT_TRUE(ini.WriteString("S", "Other", "1"));
        ASSERT_TRUE(ini.Commit());
    }
    EXPECT_EQ(ReadFile(p), mark + "[S]\r\nPath=/home/é\r\nOther=1\r\n");
    EXPECT_EQ(IniFile(p.string()).GetString("S", "Path", ""), "/home/é");

    // A mark in front of the first line (another program's habit) is read the
    // same way and written back as our mark line.
    WriteFile(p, "\xEF\xBB\xBF[S]\nPath=/home/é\n");
    IniFile other(p.string());
    EXPECT_EQ(other.GetString("S", "Path", ""), "/home/é");
    ASSERT_TRUE(other.WriteString("S", "Path", "/home/ü"));
    ASSERT_TRUE(other.Commit());
    EXPECT_EQ(ReadFile(p), mark + "[S]\nPath=/home/ü\r\n");
}

// "燿院" in code page 932 (E0 A0 89 40) is also valid UTF-8 for other
// characters: a file of ours holding only such text would read back wrong, so
// it is written in UTF-8, after the mark line.
TEST_F(IniFileTest, Cp932TextThatWouldReadAsUtf8IsWrittenInUtf8) {
    const fs::path p = dir / "k.ini";
    const std::string value = "/home/燿院";
    ASSERT_EQ(*platform::Utf8ToCp932(value), "/home/\xE0\xA0\x89\x40");
    IniFile ini(p.string());
    ASSERT_TRUE(ini.WriteString("S", "Path", value));
    ASSERT_TRUE(ini.Commit());
    EXPECT_EQ(ReadFile(p), std::string(platform::kUtf8Bom) + "\r\n[S]\r\nPath=" + value + "\r\n");
    EXPECT_EQ(IniFile(p.string()).GetString("S", "Path", ""), value);
}

TEST_F(IniFileTest, CommitKeepsPermissionBits) {
    const fs::path p = dir / "a.ini";
    WriteFile(p, "[S]\r\nk=1\r\n");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    IniFile ini(p.string());
    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    ASSERT_TRUE(ini.Commit());
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, CommitThroughALinkReplacesTheTarget) {
    const fs::path target = dir / "real.ini";
    const fs::path link = dir / "link.ini";
    WriteFile(target, "[S]\r\nk=1\r\n");
    fs::create_symlink(target, link);
    IniFile ini(link.string());
    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    ASSERT_TRUE(ini.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[S]\r\nk=2\r\n");
}

TEST_F(IniFileTest, FailedCommitsLeaveNothingBehind) {
    {  // The directory does not exist.
        IniFile ini((dir / "missing" / "a.ini").string());
        ASSERT_TRUE(ini.WriteString("S", "k", "v"));
        platform::FsResult r = ini.Commit();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, ENOENT);
    }
    {  // A directory stands at the path: nothing to read, and nothing replaces it.
        fs::create_directory(dir / "isdir.ini");
        IniFile ini((dir / "isdir.ini").string());
        EXPECT_EQ(ini.state(), IniFile::State::Unreadable);
        ASSERT_TRUE(ini.WriteString("S", "k", "v"));
        EXPECT_FALSE(ini.Commit().ok);
        EXPECT_TRUE(fs::is_directory(dir / "isdir.ini"));
    }
    {  // A FIFO neither hangs the read nor is written over.
        ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
        IniFile ini((dir / "fifo.ini").string());
        EXPECT_EQ(ini.state(), IniFile::State::Unreadable);
        EXPECT_FALSE(ini.Commit().ok);
        EXPECT_TRUE(fs::is_fifo(dir / "fifo.ini"));
    }
    std::vector<std::string> left = Others("");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fifo.ini", "isdir.ini"}));
}

// The rename would replace a file its owner made read-only; the commit must
// refuse as a write into it would. Needs an unprivileged caller: a child that
// drops to nobody (tests run as root in CI).
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string old = "[S]\r\nk=old\r\n";
    struct Case {
        const char* name;
        mode_t mode;
        int exitCode;  // 0 = committed, 1 = refused
    } cases[] = {{"locked.ini", 0444, 1}, {"open.ini", 0666, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = shared / c.name;
        WriteFile(p, old);
        ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
            IniFile ini(p.string());
            if (ini.state() != IniFile::State::Loaded || !ini.WriteString("S", "k", "new")) _exit(101);
            platform::FsResult r = ini.Commit();
            _exit(r.ok ? 0 : r.error == EACCES ? 1 : 102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_EQ(ReadFile(p), c.exitCode ? old : "[S]\r\nk=new\r\n");
    }
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u);  // no temporary file left
}

TEST_F(IniFileTest, FullDiskLeavesTheOldFileWhole) {
    const fs::path mnt = dir / "mnt";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path p = mnt / "a.ini";
    const std::string old = "[S]\r\nk=old\r\n; kept\r\n";
    WriteFile(p, old);
    {  // Fill the file system.
        std::ofstream fill(mnt / "fill", std::ios::binary);
        std::string block(4096, 'f');
        for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size());
    }
    IniFile ini(p.string());
    ASSERT_TRUE(ini.WriteString("S", "k", std::string(8192, 'n')));
    platform::FsResult r = ini.Commit();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(ReadFile(p), old);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(mnt)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "fill"}));
    umount(mnt.c_str());
}

}  // namespace
