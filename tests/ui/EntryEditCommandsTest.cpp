// The edit, delete and move commands of the entry list: what they change in the
// rows, the entries and both maps, and what they leave alone.

#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/DirectoryProperty.h"
#include "ui/framework/MessageBox.h"

using fw::ModalAnswer;
using fw::ModalKind;
using fw::ModalSeam;

namespace {

// The three rows form a ring: a>b ticked, b>c and c>a unticked, with entry keys 1, 2 and 3 in that
// order. The tests use these row numbers and keys directly, so changing the order or the number of
// rows here changes what they all mean. With just one row ticked, a tick that stays behind or
// moves to the wrong row shows up.
class EntryEditTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (const char* name : {"a", "b", "c", "A"}) std::filesystem::create_directories(Path(name));
        Start();
        AddEntry(Path("a"), Path("b"), 1);
        AddEntry(Path("b"), Path("c"), 0);
        AddEntry(Path("c"), Path("a"), 0);
        // Drops whatever the start and the added entries recorded, so that a test counts only its
        // own requests.
        ModalSeam::ClearRequests();
    }

    // The next sheet is worked by act on its window.
    static void OnSheet(std::function<int(DirectoryProperty&)> act) {
        // The answer has to be queued before the command runs, because the modal call does not
        // come back until the sheet ends. What act returns becomes the sheet's result, so the
        // leading 0 plays no part. The cast is unchecked: the dialog that takes this answer must
        // be a DirectoryProperty.
        ModalSeam::Push(ModalAnswer{0, {}, [act](QWidget* w) { return act(*static_cast<DirectoryProperty*>(w)); }});
    }
    static fw::CPropertyPage* Page(DirectoryProperty& sheet, int i) { return sheet.GetPage(i); }
    // setText replaces the whole field, as if the user had cleared it first. The page must already
    // have its controls, so pages after the first need SetActivePage beforehand.
    static void Type(fw::CPropertyPage* page, int id, const std::string& text) {
        page->Item<QLineEdit>(id)->setText(QString::fromStdString(text));
    }

    // The pointers lead to the seam's own records. Use them before ClearRequests or the next modal
    // call.
    std::vector<const fw::ModalRequest*> Asked(ModalKind kind) const {
        std::vector<const fw::ModalRequest*> found;
        for (const fw::ModalRequest& r : ModalSeam::Requests())
            if (r.kind == kind) found.push_back(&r);
        return found;
    }
    // Only message boxes count here. A sheet that was shown is found through Asked with
    // ModalKind::Dialog.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const fw::ModalRequest* r : Asked(ModalKind::MessageBox)) texts.push_back(r->text);
        return texts;
    }

    // Rows as texts and ticks, and the maps as they stand.
    struct Snapshot {
        std::vector<std::string> rows;
        std::map<std::string, std::string> pairs;
        std::vector<std::string> entries;
        // Rows compare in order, so two exchanged rows make the snapshots differ even when both
        // maps are equal.
        bool operator==(const Snapshot& o) const { return rows == o.rows && pairs == o.pairs && entries == o.entries; }
    };
    // A ticked first row reads "<a>|<b>|1". Of each entry only the key, both directories, the
    // depth and the tick are taken; a test that touches other settings, such as the extension
    // list, has to check those itself.
    Snapshot Take() const {
        Snapshot s;
        for (int i = 0; i < View()->GetItemCount(); ++i)
            s.rows.push_back(View()->GetItemText(i, 0) + "|" + View()->GetItemText(i, 1) + "|" +
                             std::to_string(View()->GetCheck(i)));
        s.pairs = Doc()->pairMap;
        for (const auto& [key, e] : Doc()->entryMap)
            s.entries.push_back(key + "|" + e->Base_BkupFromDir + "|" + e->Base_BkupToDir + "|" +
                                std::to_string(e->Base_SubDirDepth) + "|" + std::to_string(e->Checked));
        return s;
    }
};

TEST_F(EntryEditTest, WithoutAUsableRowEachCommandSaysSoAndChangesNothing) {
    struct Case {
        int command;
        const char* message;
    };
    const Case cases[] = {
        {ID_ENTRY_EDIT, "編集する項目が選択されていません。"},
        {ID_ENTRY_DELETE, "削除する項目が選択されていません。"},  // without asking first
        {ID_ENTRY_UP, "移動する項目が選択されていません。"},
        {ID_ENTRY_DOWN, "移動する項目が選択されていません。"},
    };
    const Snapshot before = Take();
    for (const Case& c : cases) {
        // Without this the second case would still see the first one's message, and front() would
        // look at the wrong box.
        ModalSeam::ClearRequests();
        View()->DoCommand(c.command);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Asked(ModalKind::MessageBox).front()->style, fw::MB_OK | fw::MB_ICONSTOP);
        EXPECT_EQ(Asked(ModalKind::MessageBox).front()->owner, View());
    }
    // A row whose pair is not registered.
    View()->AppendEntryRow("/x", "/y", 0);
    // The set-up fills rows 0 to 2, so the appended row is row 3.
    View()->SetItemSelectedFocused(3);
    ModalSeam::ClearRequests();
    View()->DoCommand(ID_ENTRY_EDIT);
    EXPECT_EQ(Messages(), std::vector<std::string>{"バックアップ設定の取得に失敗しました。"});
    // The entry is looked up before any sheet opens, so the failure leaves no dialog behind.
    EXPECT_TRUE(Asked(ModalKind::Dialog).empty());
    // Take walks every row, so the extra one must go before the comparison.
    View()->DeleteItem(3);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(EntryEditTest, EditingTheRulesKeepsTheRowItsTickAndItsPlace) {
    View()->SetItemSelectedFocused(0);
    OnSheet([&](DirectoryProperty& sheet) {
        Type(Page(sheet, 0), IDC_BASE_DEPTH, "7");
        // The extension controls exist only once their page has been shown.
        EXPECT_TRUE(sheet.SetActivePage(1));
        Type(Page(sheet, 1), IDC_EXT_EDIT, "TMP");
        // Sends the Add button's command. Typing alone leaves the extension in the edit field and
        // out of the list.
        Page(sheet, 1)->OnCmdMsg(IDC_EXT_ADD);
        return IDOK;
    });
    View()->DoCommand(ID_ENTRY_EDIT);
    ASSERT_EQ(Asked(ModalKind::Dialog).size(), 1u);
    EXPECT_EQ(Asked(ModalKind::Dialog).front()->caption, "詳細設定 - Brennick for Windows");
    EXPECT_TRUE(Messages().empty());
    BackupEntry* e = View()->EntryOf(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Base_SubDirDepth, 7);
    // Typed as "TMP", kept as "tmp": extensions are stored in lower case.
    EXPECT_EQ(e->File_NoBkupExt, std::vector<std::string>{"tmp"});
    EXPECT_EQ(e->Checked, 1);
    EXPECT_EQ(View()->GetCheck(0), 1);
    EXPECT_EQ(View()->GetNextSelectedItem(), 0);
    EXPECT_EQ(View()->GetItemText(0, 0), Path("a"));
    EXPECT_EQ(Doc()->pairMap.size(), 3u);
    // A pair's key is source and destination joined with nothing between them.
    EXPECT_EQ(Doc()->pairMap.at(Path("a") + Path("b")), CBrennickDoc::EntryKey(1));
    EXPECT_EQ(View()->listModified, 1);
}

TEST_F(EntryEditTest, NewDirectoriesMoveThePairAndTheRowShowsThem) {
    View()->SetItemSelectedFocused(1);
    OnSheet([&](DirectoryProperty& sheet) {
        Type(Page(sheet, 0), IDC_BASE_FROMDIR, Path("A") + "/");  // differs from a only in case
        Type(Page(sheet, 0), IDC_BASE_TODIR, Path("c"));
        return IDOK;
    });
    View()->DoCommand(ID_ENTRY_EDIT);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(View()->GetItemText(1, 0), Path("A"));
    EXPECT_EQ(View()->GetItemText(1, 1), Path("c"));
    // The old pair b>c must go as the new one arrives, or adding b>c again would be taken for a
    // duplicate.
    EXPECT_FALSE(Doc()->IsPairRegistered(Path("b") + Path("c")));
    EXPECT_EQ(Doc()->pairMap.at(Path("A") + Path("c")), CBrennickDoc::EntryKey(2)) << "the entry keeps its key";
    EXPECT_EQ(Doc()->entryMap.at(CBrennickDoc::EntryKey(2))->Base_BkupFromDir, Path("A"));
    EXPECT_EQ(View()->EntryOf(1)->Checked, 0);
}

TEST_F(EntryEditTest, ADuplicatePairShowsTheSheetAgainAndCancelLeavesEverythingAsItWas) {
    // The duplicate is found only after the sheet closed with OK, so this snapshot shows that
    // nothing was written to the entry before that check.
    const Snapshot before = Take();
    View()->SetItemSelectedFocused(1);
    OnSheet([&](DirectoryProperty& sheet) {
        Type(Page(sheet, 0), IDC_BASE_FROMDIR, Path("a"));
        Type(Page(sheet, 0), IDC_BASE_TODIR, Path("b"));  // row 0's pair
        Type(Page(sheet, 0), IDC_BASE_DEPTH, "9");
        EXPECT_TRUE(sheet.SetActivePage(1));
        Type(Page(sheet, 1), IDC_EXT_EDIT, "zip");
        Page(sheet, 1)->OnCmdMsg(IDC_EXT_ADD);
        return IDOK;
    });
    // Answers are used in the order they are queued: first sheet, message box, second sheet.
    // Queued elsewhere, this one would answer a sheet.
    ModalSeam::PushResult(IDOK);  // the duplicate message
    OnSheet([&](DirectoryProperty& sheet) {
        // Shown again from the values of the last OK, every page made afresh.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(Page(sheet, 0)->Item<QLineEdit>(IDC_BASE_TODIR)->text().toStdString(), Path("b"));
        EXPECT_EQ(Page(sheet, 0)->Item<QLineEdit>(IDC_BASE_DEPTH)->text(), QStringLiteral("9"));
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(Page(sheet, 1)->Item<QTreeWidget>(IDC_EXT_LIST)->topLevelItemCount(), 1) << "rebuilt, not doubled";
        return IDCANCEL;
    });
    View()->DoCommand(ID_ENTRY_EDIT);
    EXPECT_EQ(Messages(), std::vector<std::string>{"同一のバックアップ元、バックアップ先の項目がすでに登録されています。"});
    EXPECT_EQ(Asked(ModalKind::Dialog).size(), 2u);
    EXPECT_EQ(Take(), before);
    // The snapshot leaves the extension list out, so the "zip" of the refused OK is looked for
    // here.
    EXPECT_TRUE(View()->EntryOf(1)->File_NoBkupExt.empty());
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(EntryEditTest, ADuplicatePairCanBeCorrectedInTheSheetShownAgain) {
    View()->SetItemSelectedFocused(2);
    OnSheet([&](DirectoryProperty& sheet) {
        // Row 2 is c>a. The two edits make it a>b, which row 0 already holds.
        Type(Page(sheet, 0), IDC_BASE_TODIR, Path("b"));
        Type(Page(sheet, 0), IDC_BASE_FROMDIR, Path("a"));
        return IDOK;
    });
    ModalSeam::PushResult(IDOK);
    OnSheet([&](DirectoryProperty& sheet) {
        // Only the destination is typed again. The source a comes from the refused OK, which gives
        // a>c, a pair no row has.
        Type(Page(sheet, 0), IDC_BASE_TODIR, Path("c"));
        return IDOK;
    });
    View()->DoCommand(ID_ENTRY_EDIT);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(View()->GetItemText(2, 0), Path("a"));
    EXPECT_EQ(View()->GetItemText(2, 1), Path("c"));
    EXPECT_EQ(Doc()->pairMap.at(Path("a") + Path("c")), CBrennickDoc::EntryKey(3));
    // c>a was exchanged for a>c, so the count stays at three.
    EXPECT_EQ(Doc()->pairMap.size(), 3u);
}

TEST_F(EntryEditTest, DeleteAsksFirstAndOkRemovesTheRowAndItsEntry) {
    const Snapshot before = Take();
    View()->SetItemSelectedFocused(0);
    ModalSeam::PushResult(IDCANCEL);
    View()->DoCommand(ID_ENTRY_DELETE);
    EXPECT_EQ(Messages(), std::vector<std::string>{"選択項目を削除してもよろしいですか"});
    EXPECT_EQ(Asked(ModalKind::MessageBox).front()->style, fw::MB_OKCANCEL | fw::MB_ICONQUESTION);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(View()->listModified, 0);

    ModalSeam::PushResult(IDOK);
    // Row 0 is not selected again, so this also shows that Cancel kept the selection.
    View()->DoCommand(ID_ENTRY_DELETE);
    ASSERT_EQ(View()->GetItemCount(), 2);
    EXPECT_EQ(View()->GetItemText(0, 0), Path("b")) << "the rows below move up";
    EXPECT_FALSE(Doc()->IsPairRegistered(Path("a") + Path("b")));
    EXPECT_EQ(Doc()->entryMap.count(CBrennickDoc::EntryKey(1)), 0u);
    EXPECT_EQ(Doc()->EntryCount(), 2);
    EXPECT_EQ(View()->listModified, 1);
}

TEST_F(EntryEditTest, MovingExchangesTextsAndTicksAndTheSelectionFollows) {
    // The ends: nothing moves, nothing is said, nothing counts as a change.
    for (auto [row, command] : {std::pair{0, ID_ENTRY_UP}, std::pair{2, ID_ENTRY_DOWN}}) {
        const Snapshot before = Take();
        View()->SetItemSelectedFocused(row);
        View()->DoCommand(command);
        EXPECT_EQ(Take(), before);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(View()->listModified, 0);
    }
    // The ticked first row goes down past an unticked one, then comes back up.
    View()->SetItemSelectedFocused(0);
    // The order goes from a, b, c to b, a, c.
    View()->DoCommand(ID_ENTRY_DOWN);
    EXPECT_EQ(View()->GetItemText(1, 0), Path("a"));
    EXPECT_EQ(View()->GetCheck(1), 1);
    EXPECT_EQ(View()->GetItemText(0, 0), Path("b"));
    EXPECT_EQ(View()->GetCheck(0), 0);
    EXPECT_EQ(View()->GetNextSelectedItem(), 1);
    // Selection and current item are separate in Qt, and keyboard use starts from the current one,
    // so both must follow the row.
    EXPECT_EQ(View()->currentItem(), View()->topLevelItem(1));
    EXPECT_EQ(View()->listModified, 1);
    // The entry is reached through its row, so a tick that moved without its texts would differ
    // here.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(View()->EntryOf(row)->Checked, View()->GetCheck(row)) << row;

    // Down gives b, c, a and Up gives b, a, c again. Neither step selects a row first, so the
    // second works only if the selection followed the first.
    View()->DoCommand(ID_ENTRY_DOWN);
    View()->DoCommand(ID_ENTRY_UP);
    EXPECT_EQ(View()->GetNextSelectedItem(), 1);
    EXPECT_EQ(View()->GetItemText(2, 0), Path("c"));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(View()->EntryOf(row)->Checked, View()->GetCheck(row)) << row;
    EXPECT_EQ(Doc()->pairMap.size(), 3u) << "moving leaves the maps alone";
}

}  // namespace
