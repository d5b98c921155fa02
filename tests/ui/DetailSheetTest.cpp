// The entry detail sheet: the base page's tidying and checks in their order, the
// depth field, the extension page's add and delete rules and its order, the
// compression page's name check, and the sheet's keyboard.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/DirectoryProperty.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"

using fw::ModalAnswer;
using fw::ModalKind;
using fw::ModalSeam;

namespace {

// Works the detail sheet as its caller would: the Set functions hand in an entry, DoModal runs the
// sheet, and the Get functions give back what its pages took. Show queues a function that runs
// while the sheet is open, so a test can type, click and change pages there before it returns the
// closing button. Message boxes and folder choices pass through the same modal script, and
// Messages empties its record so that a check sees the messages of its own step. The two
// directories made by SetUp exist because leaving the base page demands it.
class DetailSheetTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        src = Path("src");
        dst = Path("dst");
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(dst);
    }

    // Shows the sheet, worked by act; the result of DoModal.
    int Show(DirectoryProperty& sheet, std::function<int()> act) {
        // Queued before DoModal, which takes it when the sheet opens. If the function itself ends
        // the sheet, as a Return key can, its own return value no longer counts.
        ModalSeam::Push(ModalAnswer{0, {}, [act](QWidget*) { return act(); }});
        return sheet.DoModal();
    }
    // These three casts are unchecked and rest on the order of the sheet's pages: 0 base, 1
    // extensions, 2 compression. A changed page order has to be followed here.
    static DirPropBaseDlg* Base(DirectoryProperty& s) { return static_cast<DirPropBaseDlg*>(s.GetPage(0)); }
    static DirPropFileDlg* Files(DirectoryProperty& s) { return static_cast<DirPropFileDlg*>(s.GetPage(1)); }
    static DirPropPressDlg* Press(DirectoryProperty& s) { return static_cast<DirPropPressDlg*>(s.GetPage(2)); }
    static QLineEdit* Edit(fw::CDialog* page, int id) { return page->Item<QLineEdit>(id); }
    static QCheckBox* Box(fw::CDialog* page, int id) { return page->Item<QCheckBox>(id); }

    // The texts of the message boxes asked since the last call.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const fw::ModalRequest& r : ModalSeam::Requests())
            if (r.kind == ModalKind::MessageBox) texts.push_back(r.text);
        // This drops requests of other kinds too, such as the sheet's own or a folder choice, so a
        // test that wants to look at one must do so before calling Messages. Several tests call it
        // just to start a step with an empty record.
        ModalSeam::ClearRequests();
        return texts;
    }

    // The list view's texts from top to bottom.
    static std::vector<std::string> Shown(DirPropFileDlg* page) {
        std::vector<std::string> texts;
        QTreeWidget* list = page->Item<QTreeWidget>(IDC_EXT_LIST);
        for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
        return texts;
    }
    static void Select(DirPropFileDlg* page, const std::string& text, int nth = 0) {
        QTreeWidget* list = page->Item<QTreeWidget>(IDC_EXT_LIST);
        // nth counts down only on items whose text matches, because && stops before it otherwise.
        // With "", "bak", "lzh", "lzh" and nth 1, the first "lzh" brings it to 0 and the second is
        // chosen.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0).toStdString() == text && nth-- == 0) {
                list->setCurrentItem(list->topLevelItem(i));
                return;
            }
        // This does not stop the test; the selection stays as it was before the call.
        ADD_FAILURE() << "no item " << text;
    }

    std::string src, dst;
};

const char kNoSource[] = "バックアップ元ディレクトリが指定されていません。";
const char kNoDest[] = "バックアップ先ディレクトリが指定されていません。";
const char kSourceMissing[] = "指定されたバックアップ元ディレクトリは存在しません。";
const char kDestMissing[] = "指定されたバックアップ先ディレクトリは存在しません。";
const char kSame[] = "コピー元とコピー先が同じです。";

TEST_F(DetailSheetTest, BasePageTidiesBothDirectoriesThenChecksThemInOrder) {
    // "Data" and "data" must be two directories, so this test needs a file system that tells
    // letter case apart.
    std::filesystem::create_directories(Path("Data"));
    std::filesystem::create_directories(Path("data/Backup"));
    // One link leads to each directory. srclink, paired with src, must be seen as the same place,
    // while dstlink is a good destination and is kept under its own name, not resolved.
    std::filesystem::create_directory_symlink(dst, Path("dstlink"));
    std::filesystem::create_directory_symlink(src, Path("srclink"));
    const std::string missing = Path("missing");
    // focus is compared only in cases with a message, the stored paths only in cases without one.
    struct Case {
        std::string from, to;
        const char* message;  // nullptr: the page may be left
        int focus;
        std::string storedFrom, storedTo;
    };
    const std::string d = Path("");
    // The rows fix the order of the checks: source empty, destination empty, source missing,
    // destination missing, both the same. So a missing directory given twice reports the missing
    // source, not that the two are equal.
    const Case cases[] = {
        // Only the first failure is reported.
        {"", "", kNoSource, IDC_BASE_FROMDIR, "", ""},
        {"", missing, kNoSource, IDC_BASE_FROMDIR, "", ""},
        {src, "", kNoDest, IDC_BASE_TODIR, "", ""},
        {missing, missing, kSourceMissing, IDC_BASE_FROMDIR, "", ""},
        {src, missing + "/", kDestMissing, IDC_BASE_TODIR, "", ""},
        // One directory by two spellings: a link to it, a dot.
        {src, Path("srclink"), kSame, IDC_BASE_TODIR, "", ""},
        {src + "/.", src, kSame, IDC_BASE_TODIR, "", ""},
        // Names that differ in case only are two directories here.
        {Path("Data"), Path("data") + "//", nullptr, 0, Path("Data"), Path("data")},
        // Accepted: tidied, shown tidied and kept.
        {"//" + src.substr(1) + "//", "/" + dst + "///", nullptr, 0, src, dst},
        {Path("Data"), Path("data/Backup"), nullptr, 0, Path("Data"), Path("data/Backup")},
        {src, Path("dstlink"), nullptr, 0, src, Path("dstlink")},  // a link to a directory is one
        {"/", src, nullptr, 0, "/", src},                          // the root keeps its slash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        DirectoryProperty sheet;
        // "x" and "y" are not checked when they are handed in; the edits are overwritten before
        // the first leave step.
        sheet.SetBaseData("x", "y", 1, 3, 1, 1);
        Show(sheet, [&]() {
            DirPropBaseDlg* base = Base(sheet);
            Edit(base, IDC_BASE_FROMDIR)->setText(QString::fromStdString(c.from));
            Edit(base, IDC_BASE_TODIR)->setText(QString::fromStdString(c.to));
            Messages();
            // Moving to another page is what sets off the tidying and the checks; a refusal
            // returns false and keeps page 0 active.
            const bool left = sheet.SetActivePage(1);
            EXPECT_EQ(left, c.message == nullptr);
            if (c.message) {
                EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
                EXPECT_EQ(sheet.GetActiveIndex(), 0);
                EXPECT_EQ(sheet.focusWidget(), base->GetDlgItem(c.focus));
                // The edits still show what was typed.
                EXPECT_EQ(Edit(base, IDC_BASE_TODIR)->text().toStdString(), c.to);
                // Cancelling closes the sheet without running the refused check a second time.
                return IDCANCEL;
            }
            EXPECT_TRUE(Messages().empty());
            // The slashes added around src and dst in the table are gone from the edits as well as
            // from the stored result, so the user sees the path that is kept.
            EXPECT_EQ(Edit(base, IDC_BASE_FROMDIR)->text().toStdString(), c.storedFrom);
            EXPECT_EQ(Edit(base, IDC_BASE_TODIR)->text().toStdString(), c.storedTo);
            return IDOK;  // from the file page: the base page is not checked again
        });
        if (!c.message) {
            std::string from, to;
            int sub = 0, depth = 0, mk = 0, cmp = 0;
            sheet.GetBaseData(from, to, sub, depth, mk, cmp);
            EXPECT_EQ(from, c.storedFrom);
            EXPECT_EQ(to, c.storedTo);
        }
    }
}

TEST_F(DetailSheetTest, DepthIsAnyUnsignedNumberButNeverEmptyAndFollowsTheSubdirectoryBox) {
    DirectoryProperty sheet;
    // -1 has all 32 bits set, so the edit, which is unsigned, shows 4294967295.
    sheet.SetBaseData(src, dst, 0, -1, 0, 1);  // the entry's int passes bit for bit
    EXPECT_EQ(Show(sheet, [&]() {
                  DirPropBaseDlg* base = Base(sheet);
                  QLineEdit* depth = Edit(base, IDC_BASE_DEPTH);
                  EXPECT_EQ(depth->text(), QStringLiteral("4294967295"));
                  EXPECT_FALSE(depth->isEnabled()) << "subdirectories off: the depth edit is disabled";
                  Box(base, IDC_BASE_SUBDIR)->click();
                  EXPECT_TRUE(depth->isEnabled());
                  Box(base, IDC_BASE_SUBDIR)->click();
                  EXPECT_FALSE(depth->isEnabled());

                  // Empty: the framework's refusal, and no directory check runs.
                  Box(base, IDC_BASE_SUBDIR)->click();
                  // The source is emptied too, so that a directory check would have something to
                  // report. That only the number message comes shows that the taking is refused
                  // before those checks.
                  Edit(base, IDC_BASE_FROMDIR)->clear();
                  depth->clear();
                  Messages();
                  // PressOK tries the button from within the function and returns whether the
                  // sheet accepted it, so the test can go on after a refusal.
                  EXPECT_FALSE(sheet.PressOK());
                  EXPECT_EQ(Messages(), std::vector<std::string>{fw::NotANumberMessage()});
                  EXPECT_EQ(sheet.focusWidget(), depth);

                  depth->setText(QStringLiteral("0"));
                  // This turns subdirectories off again, which leaves the depth edit disabled with
                  // 0 in it.
                  Box(base, IDC_BASE_SUBDIR)->click();
                  Edit(base, IDC_BASE_FROMDIR)->setText(QString::fromStdString(src));
                  return IDOK;
              }),
              IDOK);
    std::string from, to;
    // The starting values all differ from the expected ones, so a GetBaseData that left one
    // unwritten would be noticed.
    int sub = 1, depthValue = -1, mk = 1, cmp = 0;
    sheet.GetBaseData(from, to, sub, depthValue, mk, cmp);
    EXPECT_EQ(sub, 0);
    EXPECT_EQ(depthValue, 0) << "a disabled depth is taken like any other";
    EXPECT_EQ(mk, 0);
    EXPECT_EQ(cmp, 1);
}

TEST_F(DetailSheetTest, BrowseSetsOnlyTheChosenDirectoryAndAFailedChoiceChangesNothing) {
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    Show(sheet, [&]() {
        DirPropBaseDlg* base = Base(sheet);
        // This text is only in the edit and not yet in the page's data. A browse that showed all
        // fields again would put dst back in its place.
        Edit(base, IDC_BASE_TODIR)->setText(QStringLiteral("typed"));
        // The answer must be queued before the click, because the click opens the folder choice
        // and returns only when it is done.
        ModalSeam::PushPath(IDOK, Path("Chosen"));
        base->Item<QPushButton>(IDC_BASE_FROMBROWSE)->click();
        const fw::ModalRequest asked = ModalSeam::Requests().back();
        EXPECT_EQ(asked.kind, ModalKind::Folder);
        EXPECT_EQ(asked.text, "ディレクトリを選択してください。");
        EXPECT_EQ(asked.owner, base);
        EXPECT_EQ(Edit(base, IDC_BASE_FROMDIR)->text().toStdString(), Path("Chosen"));
        EXPECT_EQ(Edit(base, IDC_BASE_TODIR)->text(), QStringLiteral("typed")) << "the other edit keeps its text";

        // The two clicks below use up these answers in turn. One message in all means that the
        // cancelled choice says nothing and only the empty path is reported.
        ModalSeam::PushPath(IDCANCEL, "");
        ModalSeam::PushPath(IDOK, "");  // chosen, but no path came of it
        Messages();
        base->Item<QPushButton>(IDC_BASE_TOBROWSE)->click();
        base->Item<QPushButton>(IDC_BASE_TOBROWSE)->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{"パスの取得に失敗しました。"});
        EXPECT_EQ(Edit(base, IDC_BASE_TODIR)->text(), QStringLiteral("typed"));
        return IDCANCEL;
    });
}

TEST_F(DetailSheetTest, ExtensionsAreAddedByTheirRulesAndKeepTheOrderOfAdding) {
    const char kForbidden[] = "拡張子には次の文字は使えません。\r\n\t\\ / : , ; * ? \" < > |";
    const char kTaken[] = "すでに登録されています。";
    struct Case {
        const char* typed;
        const char* message;  // nullptr: added
    };
    // The rows build on each other, as all of them work on the same list: "Txt" is taken only
    // because ".TXT" was stored as "txt" before it. Leading dots are dropped, so "..." leaves
    // nothing and is stored as "<nothing>", and the empty text after it counts as a repeat.
    const Case cases[] = {
        {".TXT", nullptr},       // txt
        {"Txt", kTaken},         // letter case ignored
        {"...", nullptr},        // <nothing>
        {"", kTaken},            // <nothing> again
        {"tar.gz", nullptr},     // inner dots stay
        {" txt", nullptr},       // so does a blank
        {"a/b", kForbidden},
        {"*", kForbidden},
        {"x\"y", kForbidden},
        {"ＴＸＴ", nullptr},      // only ASCII letters are lowered
        {".Ｔ.ｶﾅ", nullptr},
    };
    // One character over the limit of 32.
    const std::string tooLong(33, 'a');
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    Show(sheet, [&]() {
        EXPECT_TRUE(sheet.SetActivePage(1));
        DirPropFileDlg* files = Files(sheet);
        QLineEdit* edit = Edit(files, IDC_EXT_EDIT);
        // One edit serves all rows. A refused text stays in it until the next row replaces it, and
        // an added one is cleared.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            Messages();
            edit->setText(QString::fromUtf8(c.typed));
            files->Item<QPushButton>(IDC_EXT_ADD)->click();
            if (c.message) {
                EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
                EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "the edit keeps its text";
            } else {
                EXPECT_TRUE(Messages().empty());
                EXPECT_TRUE(edit->text().isEmpty());
            }
        }
        edit->setText(QString::fromStdString(tooLong));  // as only the program can put it there
        files->Item<QPushButton>(IDC_EXT_ADD)->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{fw::TooLongMessage(32)});
        edit->setText(QStringLiteral("zip"));  // typed, never added: not part of the result
        return IDOK;
    });
    std::vector<std::string> got;
    sheet.GetFileData(got);
    EXPECT_EQ(got, (std::vector<std::string>{"txt", "<nothing>", "tar.gz", " txt", "ＴＸＴ", "Ｔ.ｶﾅ"}));
}

TEST_F(DetailSheetTest, TheListKeepsTheEntrysOrderWhileTheViewShowsItSorted) {
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    sheet.SetFileData({"tmp", "bak"});
    Show(sheet, [&]() {
        EXPECT_TRUE(sheet.SetActivePage(1));
        DirPropFileDlg* files = Files(sheet);
        EXPECT_EQ(Shown(files), (std::vector<std::string>{"bak", "tmp"}));
        Edit(files, IDC_EXT_EDIT)->setText(QStringLiteral("zip"));
        files->Item<QPushButton>(IDC_EXT_ADD)->click();
        // The view now shows bak, tmp, zip while the list holds tmp, bak, zip. The selected row is
        // 1, but element 1 of the list is "bak", so a delete that used the row as an index would
        // remove the wrong one.
        Select(files, "tmp");
        files->Item<QPushButton>(IDC_EXT_DELETE)->click();
        EXPECT_EQ(Shown(files), (std::vector<std::string>{"bak", "zip"}));
        return IDOK;
    });
    std::vector<std::string> got{"kept"};  // appended to, never cleared
    sheet.GetFileData(got);
    EXPECT_EQ(got, (std::vector<std::string>{"kept", "bak", "zip"}));
}

TEST_F(DetailSheetTest, DeleteRemovesTheFirstEqualElementEmptyOnesIncluded) {
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    sheet.SetFileData({"lzh", "", "lzh", "bak"});  // a settings file can hold both
    Show(sheet, [&]() {
        EXPECT_TRUE(sheet.SetActivePage(1));
        DirPropFileDlg* files = Files(sheet);
        EXPECT_EQ(Shown(files), (std::vector<std::string>{"", "bak", "lzh", "lzh"}));
        QPushButton* remove = files->Item<QPushButton>(IDC_EXT_DELETE);
        // Without a selection the button must do nothing, so any selection the view may have is
        // removed first.
        files->Item<QTreeWidget>(IDC_EXT_LIST)->clearSelection();
        remove->click();  // nothing selected: nothing happens, nothing is said
        EXPECT_EQ(Shown(files).size(), 4u);
        Select(files, "");
        remove->click();
        EXPECT_TRUE(files->Item<QTreeWidget>(IDC_EXT_LIST)->selectedItems().isEmpty()) << "no item stays selected";
        remove->click();  // so a second click deletes nothing
        EXPECT_EQ(Shown(files), (std::vector<std::string>{"bak", "lzh", "lzh"}));
        // One of two equal items is selected. One element goes and the other stays, so a delete
        // does not sweep away all equal texts.
        Select(files, "lzh", 1);
        remove->click();
        EXPECT_EQ(Shown(files), (std::vector<std::string>{"bak", "lzh"}));
        return IDOK;
    });
    // Covers the whole run of the sheet: none of the deletes, nor the clicks without a selection,
    // showed a message.
    EXPECT_TRUE(Messages().empty());
    std::vector<std::string> got;
    sheet.GetFileData(got);
    EXPECT_EQ(got, (std::vector<std::string>{"lzh", "bak"}));
}

TEST_F(DetailSheetTest, CompressionPageRefusesAnEmptyNameOnlyOnceShown) {
    // Never shown: compression on with no name comes back as it was handed in.
    {
        DirectoryProperty sheet;
        sheet.SetBaseData(src, dst, 1, 3, 1, 1);
        sheet.SetPressData(1, "", 1);
        // OK is pressed on the base page, so the compression page has no leave step and its empty
        // name is not looked at.
        EXPECT_EQ(Show(sheet, []() { return IDOK; }), IDOK);
        int press = 0, autoName = 0;
        // Starts filled so that the empty name coming back is seen to have been written.
        std::string name = "x";
        sheet.GetPressData(press, name, autoName);
        EXPECT_EQ(press, 1);
        EXPECT_EQ(name, "");
        EXPECT_EQ(autoName, 1);
    }
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    sheet.SetPressData(1, "", 0);
    EXPECT_EQ(Show(sheet, [&]() {
                  EXPECT_TRUE(sheet.SetActivePage(2));
                  DirPropPressDlg* press = Press(sheet);
                  QLineEdit* name = Edit(press, IDC_PRESS_FILENAME);
                  Messages();
                  // Leaving the page and pressing OK run the same check, so the two attempts give
                  // the same message twice.
                  EXPECT_FALSE(sheet.SetActivePage(0));
                  EXPECT_FALSE(sheet.PressOK());
                  EXPECT_EQ(Messages(), std::vector<std::string>(2, "圧縮ファイル名が指定されていません。"));
                  EXPECT_EQ(sheet.focusWidget(), name);
                  // A file name in the destination directory: no '/' to lead elsewhere.
                  for (const char* away : {"../../outside", "sub/arc", "/tmp/arc"}) {
                      name->setText(QString::fromUtf8(away));
                      EXPECT_FALSE(sheet.SetActivePage(0)) << away;
                      EXPECT_EQ(Messages(), std::vector<std::string>{"圧縮ファイル名には次の文字は使えません。\r\n\t/"});
                      EXPECT_EQ(sheet.focusWidget(), name);
                      EXPECT_EQ(name->text().toStdString(), away) << "kept as typed";
                  }
                  name->setText(QStringLiteral("a b;c"));  // any other characters, not tidied
                  // Leaving is allowed once the name has no slash; the blank and the semicolon
                  // pass. Coming back then makes the compression page active for the next steps.
                  EXPECT_TRUE(sheet.SetActivePage(0));
                  EXPECT_TRUE(sheet.SetActivePage(2));

                  // Off: the name stays in its disabled edit and comes back as it is.
                  Box(press, IDC_PRESS_PRESSBKUP)->click();
                  EXPECT_FALSE(name->isEnabled());
                  EXPECT_FALSE(press->GetDlgItem(IDC_PRESS_AUTOFILENAME)->isEnabled());
                  // A disabled edit still accepts a text from the program, which is how the empty
                  // name is tried with compression off.
                  name->setText(QString());
                  EXPECT_TRUE(sheet.SetActivePage(0)) << "no name needed while compression is off";
                  EXPECT_TRUE(sheet.SetActivePage(2));
                  name->setText(QStringLiteral("a b;c"));
                  return IDOK;
              }),
              IDOK);
    // Set to the opposite of what is expected, so unwritten values would fail the checks.
    int press = 1, autoName = 1;
    std::string name;
    sheet.GetPressData(press, name, autoName);
    EXPECT_EQ(press, 0);
    EXPECT_EQ(name, "a b;c");
    EXPECT_EQ(autoName, 0);
}

TEST_F(DetailSheetTest, KeyboardChangesPagesConfirmsAndCancels) {
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    sheet.SetFileData({"tmp"});
    sheet.SetPressData(0, "", 0);
    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs; Return on a page is OK.
    EXPECT_EQ(Show(sheet, [&]() {
                  sheet.show();
                  // Keys go to the widget with the focus, and QApplication::focusWidget() is null
                  // until a window of the program is active.
                  EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
                  QWidget* from = Base(sheet)->GetDlgItem(IDC_BASE_FROMDIR);
                  EXPECT_EQ(QApplication::focusWidget(), from) << "the page's first control has the focus";
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                  EXPECT_EQ(sheet.GetActiveIndex(), 1);
                  // The focus widget is asked for anew before each key, because a page change
                  // moves the focus to a control of the new page.
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                  EXPECT_EQ(sheet.GetActiveIndex(), 2);
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                  EXPECT_EQ(sheet.GetActiveIndex(), 0);
                  // Qt reports Tab with Shift held as Key_Backtab, so this is Ctrl+Shift+Tab. It
                  // goes from page 0 round to page 2.
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(sheet.GetActiveIndex(), 2);
                  QWidget* box = Press(sheet)->GetDlgItem(IDC_PRESS_PRESSBKUP);
                  EXPECT_EQ(QApplication::focusWidget(), box);
                  QTest::keyClick(box, Qt::Key_Space);  // Space ticks, and the rule follows
                  EXPECT_TRUE(Press(sheet)->GetDlgItem(IDC_PRESS_FILENAME)->isEnabled());
                  QTest::keyClick(box, Qt::Key_Return);  // refused: the name is empty
                  EXPECT_FALSE(sheet.isHidden());
                  EXPECT_EQ(Messages(), std::vector<std::string>{"圧縮ファイル名が指定されていません。"});
                  // These keys arrive only because the Space above ticked the box and so enabled
                  // the name edit.
                  QTest::keyClicks(Press(sheet)->GetDlgItem(IDC_PRESS_FILENAME), "arc");
                  QTest::keyClick(Press(sheet)->GetDlgItem(IDC_PRESS_FILENAME), Qt::Key_Return);
                  return IDCANCEL;  // not reached: Return has ended the sheet with OK
              }),
              IDOK);
    int press = 0, autoName = 0;
    std::string name;
    sheet.GetPressData(press, name, autoName);
    EXPECT_EQ(press, 1);
    EXPECT_EQ(name, "arc");

    // Esc on a page cancels at once, without the leave step.
    EXPECT_EQ(Show(sheet, [&]() {
                  sheet.show();
                  EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
                  // An empty source would be refused by the leave step with a message. The empty
                  // record after the sheet closes shows that Esc did not run it.
                  Edit(Base(sheet), IDC_BASE_FROMDIR)->clear();
                  QTest::keyClick(Base(sheet)->GetDlgItem(IDC_BASE_FROMDIR), Qt::Key_Escape);
                  return IDOK;
              }),
              IDCANCEL);
    EXPECT_TRUE(Messages().empty());
}

// The add button is the extension page's default: Return in the edit adds
// what it holds and keeps the sheet open; Return with the edit empty, or
// anywhere else on the page, is the sheet's OK.
TEST_F(DetailSheetTest, ReturnInTheExtensionEditAddsAndElsewhereIsOK) {
    DirectoryProperty sheet;
    sheet.SetBaseData(src, dst, 1, 3, 1, 1);
    sheet.SetFileData({"tmp"});
    EXPECT_EQ(Show(sheet, [&]() {
                  sheet.show();
                  EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                  DirPropFileDlg* files = Files(sheet);
                  QLineEdit* edit = Edit(files, IDC_EXT_EDIT);
                  // The focus decides what Return does on this page, so it is set here and not
                  // left to the page change.
                  edit->setFocus();
                  QTest::keyClicks(edit, ".ZIP");
                  QTest::keyClick(edit, Qt::Key_Return);
                  EXPECT_FALSE(sheet.isHidden());
                  EXPECT_EQ(Shown(files), (std::vector<std::string>{"tmp", "zip"}));
                  EXPECT_EQ(edit->text(), QString());
                  EXPECT_EQ(QApplication::focusWidget(), edit);
                  // Refused as the add button refuses it: the sheet stays, the text too.
                  QTest::keyClicks(edit, "a/b");
                  // The Enter key of the number pad is a different key code from Return and must
                  // act the same in the edit.
                  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
                  EXPECT_FALSE(sheet.isHidden());
                  EXPECT_EQ(Messages().size(), 1u);
                  EXPECT_EQ(edit->text(), QStringLiteral("a/b"));
                  // The refused text is still in the edit, and without this the next keys would
                  // make "a/bbak", which is refused as well.
                  edit->clear();
                  QTest::keyClicks(edit, "bak");
                  QTest::keyClick(edit, Qt::Key_Return);
                  // Elsewhere on the page Return is OK, the typed text aside.
                  QTest::keyClicks(edit, "lost");
                  // With the focus on the list Return passes over the add button, so "lost" stays
                  // out of the result below.
                  QWidget* list = files->GetDlgItem(IDC_EXT_LIST);
                  list->setFocus();
                  QTest::keyClick(list, Qt::Key_Return);
                  return IDCANCEL;  // not reached: Return has ended the sheet with OK
              }),
              IDOK);
    std::vector<std::string> got;
    sheet.GetFileData(got);
    EXPECT_EQ(got, (std::vector<std::string>{"tmp", "zip", "bak"}));

    // An empty edit with the focus: Return is OK at once.
    DirectoryProperty fresh;
    fresh.SetBaseData(src, dst, 1, 3, 1, 1);
    EXPECT_EQ(Show(fresh, [&]() {
                  fresh.show();
                  EXPECT_TRUE(QTest::qWaitForWindowActive(&fresh));
                  EXPECT_TRUE(fresh.SetActivePage(1));
                  QLineEdit* edit = Edit(Files(fresh), IDC_EXT_EDIT);
                  edit->setFocus();
                  QTest::keyClick(edit, Qt::Key_Return);
                  // DoModal would give this value if Return had not closed the sheet, so the IDOK
                  // expected below proves that the key did it.
                  return IDCANCEL;
              }),
              IDOK);
}

}  // namespace
