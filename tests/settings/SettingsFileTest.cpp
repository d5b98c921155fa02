/*
 * Checks that backup entries survive the way from a document to its settings file and back, and
 * that hand-written files are read by fixed rules. The round-trip tests turn Fields into entries
 * with Make and Register, save the returned rows, then load the path into a second document, so
 * what they compare comes from disk and not from memory. Others write the bytes directly, often
 * with Section, to reach input a save would not give. SaveSettingsFile returns 1 on success and 0
 * on failure. The current directory belongs to the whole process, so tests that check it set it
 * first.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <memory>

#include "TestDir.h"
#include "platform/TextCodec.h"
#include "settings/CBrennickDoc.h"
#include "settings/SettingsFolder.h"

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// An entry's fields in declared order; the defaults are a new entry's.
struct Fields {
    // Only the two directories are required, which keeps the lists in the tests short. The
    // defaults for sub, depth, mkdir and cmp are not zero, unlike what the reader takes for
    // missing keys.
    Fields(std::string from_, std::string to_, int sub_ = 1, int depth_ = 3, int mkdir_ = 1,
           int cmp_ = 1, std::vector<std::string> ext_ = {}, int press_ = 0, std::string name_ = "",
           int autoName_ = 0, int checked_ = 0)
        : from(std::move(from_)), to(std::move(to_)), sub(sub_), depth(depth_), mkdir(mkdir_),
          cmp(cmp_), ext(std::move(ext_)), press(press_), name(std::move(name_)),
          autoName(autoName_), checked(checked_) {}
    std::string from, to;
    int sub, depth, mkdir, cmp;
    std::vector<std::string> ext;
    int press;
    std::string name;
    int autoName, checked;
};

// Each call makes a separate entry, so a test can register one and later compare the loaded entry
// with another made from the same Fields.
std::unique_ptr<BackupEntry> Make(const Fields& f) {
    auto e = std::make_unique<BackupEntry>();
    e->Base_BkupFromDir = f.from;
    e->Base_BkupToDir = f.to;
    e->Base_BkupSubDir = f.sub;
    e->Base_SubDirDepth = f.depth;
    e->Base_MkDir = f.mkdir;
    e->Base_CmpFileTime = f.cmp;
    e->File_NoBkupExt = f.ext;
    e->Press_PressBkup = f.press;
    e->Press_PressFileName = f.name;
    e->Press_AutoFileName = f.autoName;
    e->Checked = f.checked;
    return e;
}

// EXPECT rather than ASSERT, so one run reports every field that differs. A field added to
// BackupEntry goes unchecked until it is listed here and set in Make.
void ExpectSame(const BackupEntry& a, const BackupEntry& b) {
    EXPECT_EQ(a.Base_BkupFromDir, b.Base_BkupFromDir);
    EXPECT_EQ(a.Base_BkupToDir, b.Base_BkupToDir);
    EXPECT_EQ(a.Base_BkupSubDir, b.Base_BkupSubDir);
    EXPECT_EQ(a.Base_SubDirDepth, b.Base_SubDirDepth);
    EXPECT_EQ(a.Base_MkDir, b.Base_MkDir);
    EXPECT_EQ(a.Base_CmpFileTime, b.Base_CmpFileTime);
    EXPECT_EQ(a.File_NoBkupExt, b.File_NoBkupExt);
    EXPECT_EQ(a.Press_PressBkup, b.Press_PressBkup);
    EXPECT_EQ(a.Press_PressFileName, b.Press_PressFileName);
    EXPECT_EQ(a.Press_AutoFileName, b.Press_AutoFileName);
    EXPECT_EQ(a.Checked, b.Checked);
}

// A section as the program writes it, for hand-made files (UTF-8 text).
std::string Section(int n, const std::string& from, const std::string& to = "/dest",
                    const std::string& extra = "") {
    // The text ends with a line break, so sections can be joined directly. Lines passed in extra
    // must bring their own "\r\n", or the next section header would run on from the last value.
    return "[" + CBrennickDoc::EntryKey(n) + "]\r\nBase_BkupFromDir=" + from +
           "\r\nBase_BkupToDir=" + to + "\r\n" + extra;
}

// NextEntry takes n by reference, moves it to the next number, and returns null at the first
// missing key. The result is therefore the gapless run from key 1, which can be shorter than
// EntryCount.
std::vector<std::string> Sources(const CBrennickDoc& doc) {
    std::vector<std::string> out;
    int n = 1;
    while (BackupEntry* e = doc.NextEntry(n)) out.push_back(e->Base_BkupFromDir);
    return out;
}

class SettingsFileTest : public testutil::DocTest {
protected:
    // Registers entries under keys 1..n and returns their rows in that order.
    std::vector<CBrennickDoc::Row> Register(CBrennickDoc& d, const std::vector<Fields>& list) {
        std::vector<CBrennickDoc::Row> rows;
        // Numbering goes on from the entries already there, so a second call does not reuse keys.
        // This needs gapless keys and pairs that differ, since a refused pair would leave its
        // number unused.
        int n = d.EntryCount();
        for (const Fields& f : list) {
            d.RegisterEntry(CBrennickDoc::EntryKey(++n), Make(f));
            rows.emplace_back(f.from, f.to);
        }
        return rows;
    }
    // A second document starts without entries, so whatever it holds after the load was in the
    // file.
    std::unique_ptr<CBrennickDoc> Loaded(const std::string& path) {
        auto d = std::make_unique<CBrennickDoc>(Path("Brennick.ini"));
        d->LoadSettingsFile(path);
        return d;
    }
    // Compares the directories themselves and not their spelling, so a symbolic link in the
    // scratch path does no harm. Both must exist, or equivalent throws.
    bool InDir(const fs::path& p) const { return fs::equivalent(fs::current_path(), p); }
};

TEST_F(SettingsFileTest, SaveThenLoadKeepsEntriesInRowOrder) {
    // The values leave the defaults on purpose: a negative depth, an empty extension at the front
    // of a list, one with a blank inside, and text outside ASCII.
    std::vector<Fields> list = {
        {"/src/a", "/dst/a", 1, 3, 1, 1, {"tmp", "bak"}, 0, "", 0, 1},
        {"/src/b", "/dst/b", 0, -2, 0, 0, {}, 1, "archive", 1, 0},
        {"/src/c", "relative", 1, 0, 0, 1, {"", "x y", "長い"}, 1, "名前", 0, 1},
    };
    std::vector<CBrennickDoc::Row> rows = Register(*doc, list);
    // The rows decide the order: c, a, b; a row without an entry leaves no gap.
    std::vector<CBrennickDoc::Row> shown = {rows[2], {"/nowhere", "/x"}, rows[0], rows[1]};
    const std::string path = Path("list.Brennick");
    fs::current_path("/");
    ASSERT_EQ(doc->SaveSettingsFile(path, shown), 1);
    EXPECT_EQ(doc->currentSettingsFile, path);
    EXPECT_TRUE(InDir("/")) << "the document leaves the current directory to its callers";
    EXPECT_EQ(doc->title, "");  // a save leaves the title alone

    fs::current_path("/");
    auto back = Loaded(path);
    EXPECT_EQ(back->EntryCount(), 3);
    EXPECT_EQ(Sources(*back), (std::vector<std::string>{"/src/c", "/src/a", "/src/b"}));
    for (const Fields& f : list) {
        SCOPED_TRACE(f.from);
        // The lookup key is the source and destination joined without a separator, so "/src/c"
        // with "relative" is found as "/src/crelative".
        ASSERT_NE(back->FindEntry(f.from + f.to), nullptr);
        ExpectSame(*back->FindEntry(f.from + f.to), *Make(f));
    }
    EXPECT_EQ(back->title, path);
    EXPECT_EQ(back->currentSettingsFile, path);
    EXPECT_TRUE(InDir("/"));
    // Four rows were shown but only three have entries; a fourth key would mean that the unknown
    // row had used up a number.
    EXPECT_EQ(back->entryMap.count("BkupDir0004"), 0u);
}

TEST_F(SettingsFileTest, ExampleSectionIsWrittenByteForByte) {
    Fields f{"C:\\Data", "D:\\Backup"};
    f.ext = {"tmp", "bak"};
    f.checked = 1;
    const std::string path = Path("example.Brennick");
    ASSERT_EQ(doc->SaveSettingsFile(path, Register(*doc, {f})), 1);
    // This is the file format itself: key order, "\r\n" line ends, no blanks around the equals
    // sign, extensions joined by commas, and empty values still written with their key.
    EXPECT_EQ(ReadFile(path),
              "[BkupDir0001]\r\n"
              "Base_BkupFromDir=C:\\Data\r\n"
              "Base_BkupToDir=D:\\Backup\r\n"
              "Base_BkupSubDir=1\r\n"
              "Base_SubDirDepth=3\r\n"
              "Base_MkDir=1\r\n"
              "Base_CmpFileTime=1\r\n"
              "File_NoBkupExt=tmp,bak\r\n"
              "Press_PressBkup=0\r\n"
              "Press_PressFileName=\r\n"
              "Press_AutoFileName=0\r\n"
              "Checked=1\r\n");
}

TEST_F(SettingsFileTest, FewerEntriesRemoveOnlyTheFirstUnwrittenSection) {
    const std::string path = Path("five.Brennick");
    std::vector<Fields> five;
    for (int i = 1; i <= 5; ++i) five.push_back({"/five" + std::to_string(i), "/d"});
    ASSERT_EQ(doc->SaveSettingsFile(path, Register(*doc, five)), 1);

    // A new document holds only its own three entries, while the file still has five sections from
    // the save before.
    CBrennickDoc three(Path("Brennick.ini"));
    std::vector<Fields> list;
    for (int i = 1; i <= 3; ++i) list.push_back({"/three" + std::to_string(i), "/d"});
    ASSERT_EQ(three.SaveSettingsFile(path, Register(three, list)), 1);

    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("[BkupDir0003]\r\nBase_BkupFromDir=/three3\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[BkupDir0004]"), std::string::npos);
    // Section 5 stays in the file but does no harm to the list: with section 4 gone, the reader
    // stops after 3 and never reaches it.
    EXPECT_NE(text.find("[BkupDir0005]\r\nBase_BkupFromDir=/five5\r\n"), std::string::npos);
    EXPECT_EQ(Sources(*Loaded(path)), (std::vector<std::string>{"/three1", "/three2", "/three3"}));

    // An empty list removes section 1 and succeeds; the file then loads empty.
    CBrennickDoc none(Path("Brennick.ini"));
    // With no rows the first unwritten section is number 1. Once that is gone the list ends before
    // it starts, whatever sections follow.
    ASSERT_EQ(none.SaveSettingsFile(path, {}), 1);
    EXPECT_EQ(ReadFile(path).find("[BkupDir0001]"), std::string::npos);
    EXPECT_EQ(Loaded(path)->EntryCount(), 0);
}

TEST_F(SettingsFileTest, ListEndsAtTheFirstMissingOrEmptySource) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> sources;
    } cases[] = {
        {"gap", Section(1, "/one") + Section(3, "/three"), {"/one"}},
        {"empty source first", Section(1, "") + Section(2, "/two"), {}},
        {"blank source", Section(1, "/one") + Section(2, "   ") + Section(3, "/three"), {"/one"}},
        {"no source key", Section(1, "/one") + "[BkupDir0002]\r\nBase_BkupToDir=/d\r\n" +
                              Section(3, "/three"), {"/one"}},
        {"names in any case", "[bkupdir0001]\r\nBASE_BKUPFROMDIR=/one\r\n", {"/one"}},
        // A pair given again is passed over, the list goes on, keys stay gapless.
        {"repeated pair", Section(1, "/one") + Section(2, "/one") + Section(3, "/three"),
         {"/one", "/three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "f.Brennick", c.file);
        // The same document loads each case in turn, so entries left over from the case before
        // would show in the sources and the count.
        doc->LoadSettingsFile(Path("f.Brennick"));
        // For the repeated pair this also proves the renumbering: had "/three" kept key 3, the
        // walk would stop at the missing key 2 and return only "/one".
        EXPECT_EQ(Sources(*doc), c.sources);
        EXPECT_EQ(doc->EntryCount(), static_cast<int>(c.sources.size()));
        EXPECT_EQ(doc->pairMap.size(), doc->entryMap.size());
    }
}

TEST_F(SettingsFileTest, ValuesAreReadLeniently) {
    // A section with only the two directories takes the reader's defaults, not a new entry's.
    WriteFile(dir / "f.Brennick", Section(1, "/one"));
    doc->LoadSettingsFile(Path("f.Brennick"));
    // A new entry would have 1, 3, 1, 1 in the four fields after the directories; keys missing
    // from a file read as 0 instead.
    Fields zeros{"/one", "/dest", 0, 0, 0, 0, {}, 0, "", 0, 0};
    ExpectSame(*doc->FindEntry("/one/dest"), *Make(zeros));

    // A flag is on only when its number comes out as exactly 1. " 1x" reads as 1 and sets it,
    // while 2 and -1 are not zero and still give 0.
    struct Flag {
        const char* text;
        int value;
    } flags[] = {{"1", 1}, {"01", 1}, {" 1x", 1}, {"2", 0}, {"-1", 0}, {"true", 0}, {"", 0}};
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.text);
        std::string v = f.text;
        WriteFile(dir / "f.Brennick",
                   Section(1, "/one", "/dest",
                           "Base_BkupSubDir=" + v + "\r\nBase_MkDir=" + v + "\r\nBase_CmpFileTime=" + v +
                               "\r\nPress_PressBkup=" + v + "\r\nPress_AutoFileName=" + v +
                               "\r\nChecked=" + v + "\r\n"));
        doc->LoadSettingsFile(Path("f.Brennick"));
        // Looked up again after each load, because a load replaces the entries and a pointer from
        // the round before must not be used.
        const BackupEntry* e = doc->FindEntry("/one/dest");
        ASSERT_NE(e, nullptr);
        for (int got : {e->Base_BkupSubDir, e->Base_MkDir, e->Base_CmpFileTime, e->Press_PressBkup,
                        e->Press_AutoFileName, e->Checked})
            EXPECT_EQ(got, f.value);
    }

    // The depth follows the same lenient number reading but is not limited to a range: -2 and
    // 99999 come through as they are.
    struct Depth {
        const char* text;
        int value;
    } depths[] = {{"-2", -2}, {"5 levels", 5}, {"99999", 99999}, {"deep", 0}};
    for (const Depth& d : depths) {
        WriteFile(dir / "f.Brennick", Section(1, "/one", "/dest", "Base_SubDirDepth=" + std::string(d.text) + "\r\n"));
        doc->LoadSettingsFile(Path("f.Brennick"));
        EXPECT_EQ(doc->FindEntry("/one/dest")->Base_SubDirDepth, d.value) << d.text;
    }

    // A comma ends an item, and text after the last comma counts only if there is some. So "tmp,"
    // gives one item, "," gives one empty item, and "" gives none. Blanks belong to the item, as
    // in " bak".
    struct Ext {
        const char* text;
        std::vector<std::string> list;
    } exts[] = {
        {"TMP,Bak", {"tmp", "bak"}},
        {"tmp,,bak", {"tmp", "", "bak"}},
        {"tmp,", {"tmp"}},
        {",tmp", {"", "tmp"}},
        {"tmp, bak", {"tmp", " bak"}},
        {",", {""}},
        {"", {}},
        {"ＴＭＰ,Ä", {"ＴＭＰ", "Ä"}},  // only A-Z are lower-cased
    };
    for (const Ext& x : exts) {
        WriteFile(dir / "f.Brennick", Section(1, "/one", "/dest", "File_NoBkupExt=" + std::string(x.text) + "\r\n"));
        doc->LoadSettingsFile(Path("f.Brennick"));
        EXPECT_EQ(doc->FindEntry("/one/dest")->File_NoBkupExt, x.list) << x.text;
    }
}

TEST_F(SettingsFileTest, LoadStopsAtTenThousandEntries) {
    std::string file;
    // The file is built as text, so it can hold two sections more than the reader accepts. From
    // 10000 on the keys have five digits, which the reader must also find.
    for (int n = 1; n <= 10002; ++n) file += Section(n, "/s" + std::to_string(n));
    WriteFile(dir / "big.Brennick", file);
    doc->LoadSettingsFile(Path("big.Brennick"));
    EXPECT_EQ(doc->EntryCount(), 10000);
    EXPECT_TRUE(doc->IsPairRegistered("/s10000/dest"));
    EXPECT_FALSE(doc->IsPairRegistered("/s10001/dest"));
    EXPECT_EQ(Sources(*doc).size(), 10000u);
}

TEST_F(SettingsFileTest, MissingFileLoadsEmptyAndBecomesTheSaveTarget) {
    // This entry must be gone after the load: a missing file empties the list just as an empty one
    // would.
    doc->RegisterEntry("BkupDir0001", Make({"/old", "/d"}));
    const std::string path = Path("new.Brennick");
    doc->LoadSettingsFile(path);
    EXPECT_EQ(doc->EntryCount(), 0);
    EXPECT_EQ(doc->title, path);
    EXPECT_EQ(doc->currentSettingsFile, path);

    // The load left no entries, so Register starts again at key 1, where a later load begins to
    // read.
    ASSERT_EQ(doc->SaveSettingsFile(doc->currentSettingsFile, Register(*doc, {{"/a", "/b"}})), 1);
    EXPECT_EQ(Sources(*Loaded(path)), (std::vector<std::string>{"/a"}));

    // In a directory that does not exist: the same, and following it is ignored.
    fs::current_path("/");
    doc->LoadSettingsFile(Path("no/such.Brennick"));
    settings::FollowSettingsFile(Path("no/such.Brennick"));
    EXPECT_EQ(doc->currentSettingsFile, Path("no/such.Brennick"));
    EXPECT_TRUE(InDir("/"));
}

// What the front ends do after a load and after a successful save.
TEST_F(SettingsFileTest, CurrentDirectoryIsTheTextBeforeTheLastSlash) {
    // The cases start from or move into these directories, so they must exist before the loop.
    fs::create_directories(dir / "sub" / "deeper");
    struct Case {
        const char* path;
        fs::path from, after;
    } cases[] = {
        {"sub/deeper/x.Brennick", dir, dir / "sub" / "deeper"},  // relative to where we are
        {"x.Brennick", dir / "sub", dir / "sub"},                // no slash: stays
        {"/x.Brennick", dir, "/"},                               // a file in the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::current_path(c.from);
        // The test creates none of these files. Loading a missing file still records its path,
        // which is all that is needed here, and nothing has to be written into the root directory.
        doc->LoadSettingsFile(c.path);
        settings::FollowSettingsFile(c.path);
        EXPECT_EQ(doc->title, c.path);
        // The path is kept as it was given; a relative one is not made absolute.
        EXPECT_EQ(doc->currentSettingsFile, c.path);
        EXPECT_TRUE(InDir(c.after));
    }
}

TEST_F(SettingsFileTest, HandWrittenCp932FileLoadsAndSavesUnchanged) {
    const std::string from = "C:\\データ\\写真";
    const std::string to = "D:\\バックアップ";
    const std::string utf8 = "; 手で書いた設定\r\n" +
                             Section(1, from, to, "File_NoBkupExt=ＴＭＰ,TXT\r\nPress_PressFileName=保存\r\n");
    // The conversion returns an optional, and taking its value directly relies on each character
    // here having a code page 932 form.
    const std::string cp932 = *platform::Utf8ToCp932(utf8);
    WriteFile(dir / "jp.Brennick", cp932);
    doc->LoadSettingsFile(Path("jp.Brennick"));
    const BackupEntry* e = doc->FindEntry(from + to);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Press_PressFileName, "保存");
    // "TXT" is lower-cased but the full-width letters are not, as only ASCII capitals change.
    EXPECT_EQ(e->File_NoBkupExt, (std::vector<std::string>{"ＴＭＰ", "txt"}));

    // Written back it is code page 932 again, the hand-written line unchanged.
    ASSERT_EQ(doc->SaveSettingsFile(Path("jp.Brennick"), {{from, to}}), 1);
    const std::string saved = ReadFile(dir / "jp.Brennick");
    // Adding 2 keeps the line break in the comparison, so the first line must match down to its
    // "\r\n".
    EXPECT_EQ(saved.substr(0, saved.find("\r\n") + 2), *platform::Utf8ToCp932("; 手で書いた設定\r\n"));
    EXPECT_NE(saved.find(*platform::Utf8ToCp932("Base_BkupFromDir=" + from + "\r\n")), std::string::npos);
    // The whole file must decode, which would fail if the save had mixed new UTF-8 text into the
    // old bytes.
    EXPECT_TRUE(platform::Cp932ToUtf8(saved).has_value());
}

// Linux allows directory names with blanks or quotes at their ends; the next
// run must back up the same directories.
TEST_F(SettingsFileTest, DirectoriesWithEdgeBlanksAndQuotesRoundTrip) {
    // A reader that trims values or strips a pair of quotes would return "/src" and "dst". The
    // joined pair would then differ, and the lookup below would find nothing.
    Fields f{dir.string() + "/src ", " \"dst\""};
    f.name = "archive ";
    const std::string path = Path("blanks.Brennick");
    ASSERT_EQ(doc->SaveSettingsFile(path, Register(*doc, {f})), 1);
    auto back = Loaded(path);
    ASSERT_NE(back->FindEntry(f.from + f.to), nullptr);
    ExpectSame(*back->FindEntry(f.from + f.to), *Make(f));
}

// Written on the original platform: "ﾏｲ" is CF B2, which is also UTF-8 for "ϲ".
TEST_F(SettingsFileTest, HalfWidthKatakanaFileIsReadAsCp932) {
    // This file must stay in its present bytes. Saved again as UTF-8 by an editor, it would still
    // load, but the choice between the two encodings would no longer be tested.
    doc->LoadSettingsFile(std::string(BRENNICK_SOURCE_DIR) + "/tests/data/hankaku-kana.Brennick");
    EXPECT_EQ(Sources(*doc), (std::vector<std::string>{"/home/user/ﾏｲ"}));
    EXPECT_NE(doc->FindEntry("/home/user/ﾏｲ/backup/ﾏｲ"), nullptr);
}

TEST_F(SettingsFileTest, TextOutsideCp932SurvivesSaveAndLoad) {
    Fields f{"/home/me/写真😀", "/backup/Ærø"};
    f.name = "arch✓";
    f.ext = {"ß"};
    const std::string path = Path("u8.Brennick");
    ASSERT_EQ(doc->SaveSettingsFile(path, Register(*doc, {f})), 1);
    // The emoji has no place in code page 932, so the whole file has to be UTF-8, not just that
    // one value.
    EXPECT_TRUE(platform::IsValidUtf8(ReadFile(path)));
    auto back = Loaded(path);
    ASSERT_NE(back->FindEntry(f.from + f.to), nullptr);
    ExpectSame(*back->FindEntry(f.from + f.to), *Make(f));

    // Characters that code page 932 only takes one way: written in it, they
    // would come back as their full-width cousins and name another directory.
    for (const char* c : {"〜", "−", "‖", "¢", "£", "¬", "—"}) {
        SCOPED_TRACE(c);
        // A new document for each character keeps every list at one entry, so section 1 at the
        // shared path is written anew each time.
        CBrennickDoc d(Path("Brennick.ini"));
        Fields g{std::string("/home/me/") + c + "写真", "/backup"};
        ASSERT_EQ(d.SaveSettingsFile(path, Register(d, {g})), 1);
        auto again = Loaded(path);
        EXPECT_EQ(Sources(*again), std::vector<std::string>{g.from});
    }
}

TEST_F(SettingsFileTest, HandAddedLinesSurviveASave) {
    const std::string path = Path("mine.Brennick");
    const std::string header = "; my backups\r\n\r\n";
    // Bare "\n", blanks around the equals sign and a blank at the line's end all differ from what
    // a save writes, so any tidying of foreign lines would show.
    const std::string own = "[Mine]\nnote = keep  me \n";
    WriteFile(path, header + Section(1, "/a", "/b", "Comment=hand-added\r\n; why\r\nChecked=0\r\n") + own);
    doc->LoadSettingsFile(path);
    // One changed value shows that a key already in the file is updated where it stands, below the
    // comment, and not moved.
    doc->FindEntry("/a/b")->Checked = 1;
    ASSERT_EQ(doc->SaveSettingsFile(path, {{"/a", "/b"}}), 1);
    // The eight keys the section lacked are added at its end, in the usual order and before the
    // next header. They hold the zeros the load gave them.
    EXPECT_EQ(ReadFile(path),
              header +
                  "[BkupDir0001]\r\n"
                  "Base_BkupFromDir=/a\r\n"
                  "Base_BkupToDir=/b\r\n"
                  "Comment=hand-added\r\n"
                  "; why\r\n"
                  "Checked=1\r\n"
                  "Base_BkupSubDir=0\r\n"
                  "Base_SubDirDepth=0\r\n"
                  "Base_MkDir=0\r\n"
                  "Base_CmpFileTime=0\r\n"
                  "File_NoBkupExt=\r\n"
                  "Press_PressBkup=0\r\n"
                  "Press_PressFileName=\r\n"
                  "Press_AutoFileName=0\r\n" +
                  own);
}

TEST_F(SettingsFileTest, FailedSaveChangesNothing) {
    const std::string path = Path("keep.Brennick");
    const std::string old = Section(1, "/old");
    WriteFile(path, old);
    doc->LoadSettingsFile(path);
    fs::current_path("/");

    // The first path has no parent directory, and the last names a directory instead of a file. In
    // the second, the line break would end the value early and turn the rest of the path into a
    // section header.
    struct Case {
        const char* what;
        std::string path;
        Fields entry;
    } cases[] = {
        {"missing directory", Path("gone/x.Brennick"), {"/a", "/b"}},
        {"line break in a path", path, {"/a\n[BkupDir0002]", "/b"}},
        {"directory at the path", dir.string(), {"/a", "/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBrennickDoc d(Path("Brennick.ini"));
        // A marker value, so that a failed save that still took over the new path would be
        // noticed.
        d.currentSettingsFile = "before";
        EXPECT_EQ(d.SaveSettingsFile(c.path, Register(d, {c.entry})), 0);
        EXPECT_EQ(d.currentSettingsFile, "before");
        EXPECT_TRUE(InDir("/"));
        EXPECT_EQ(ReadFile(path), old);
    }
    // A save does not create missing parent directories.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(SettingsFileTest, FullDiskSaveLeavesTheOldFile) {
    const fs::path mnt = dir / "mnt";
    fs::create_directory(mnt);
    // Mounting needs privileges that an ordinary run lacks, so the test is skipped there instead
    // of failing.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = (mnt / "full.Brennick").string();
    const std::string old = Section(1, "/old");
    WriteFile(path, old);
    {
        // Up to 64 blocks of 4096 bytes are 256 KiB, four times the size of the mount, so the loop
        // ends when a write fails. The inner scope closes the stream before the save starts.
        std::ofstream fill(mnt / "fill", std::ios::binary);
        std::string block(4096, 'f');
        for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size());
    }
    std::vector<Fields> many;
    // Each section takes more than 200 bytes, so 200 of them need over 40,000 bytes, far more than
    // the old file occupies.
    for (int i = 0; i < 200; ++i) many.push_back({"/source/" + std::to_string(i), "/d"});
    EXPECT_EQ(doc->SaveSettingsFile(path, Register(*doc, many)), 0);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(doc->currentSettingsFile, "");
    size_t names = 0;
    for (auto& e : fs::directory_iterator(mnt)) (void)e, ++names;
    // The two names are the settings file and the filler.
    EXPECT_EQ(names, 2u);  // no temporary file left
    // The mount has to go before the fixture removes the scratch directory. The checks since the
    // mount are EXPECT for this reason: a failing ASSERT would return early and leave it mounted.
    umount(mnt.c_str());
}

}  // namespace
