// The add wizard, a folder dropped on the list and copying an entry: the dialogs they
// ask with, the two tests of a destination and the presets after a rejection, what
// they register and in which order, the new key, and the row limit.

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/MessageBox.h"

using fw::ModalKind;
using fw::ModalSeam;

namespace {

// Asked() puts the caption in its list, so these two texts tell which step a dialog was opened
// for.
const char kStep1[] = "Step1 : コピー元ディレクトリを設定してください";
const char kStep2[] = "Step2 : コピー先ディレクトリを設定してください";
const char kTooMany[] = "バックアップ設定の最大数を超過するため、追加できません。";
// For a pair that is registered already. It comes before kSameDirectory when a destination fails
// both tests.
const char kPairTaken[] = "同一のコピー元、コピー先の項目がすでに登録されています。";
const char kSameDirectory[] = "コピー元とコピー先が同じです。";

class EntryCreationTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        // "data" and "DATA" must be two directories, so these tests need a file system that tells
        // upper and lower case apart.
        for (const char* name : {"data", "DATA", "data2", "backup", "other"})
            std::filesystem::create_directories(Path(name));
        // A second name for "data". A comparison of path texts would not see that both are one
        // directory.
        std::filesystem::create_directory_symlink(Path("data"), Path("datalink"));
        uitest::WriteFile(Path("file.txt"), "x");
    }

    // One directory dialog answered with text typed into its edit; Cancel when text is null.
    void Answer(const char* text) {
        // Pushes one answer for the next directory dialog, so a test lists its answers in the
        // order the command will ask. The text is relative to the test's own folder; Path() makes
        // it a full path.
        fw::ModalAnswer answer;
        const bool ok = text != nullptr;
        const std::string typed = ok ? Path(text) : std::string();
        // The text is captured by value because act runs long after Answer() has returned; the
        // presets go into the fixture, which outlives the command.
        answer.act = [this, ok, typed](QWidget* window) {
            auto* edit = static_cast<fw::CDialog*>(window)->Item<QLineEdit>(IDC_DIRINPUT_PATH);
            // Read before setText() replaces it, and also when the dialog is about to be
            // cancelled.
            presets.push_back(edit->text().toStdString());
            if (ok) edit->setText(QString::fromStdString(typed));
            return ok ? IDOK : IDCANCEL;
        };
        ModalSeam::Push(answer);
    }
    void Ok() { ModalSeam::PushResult(IDOK); }  // a message box

    // "D" for a directory dialog (with its caption), else the message's text.
    std::vector<std::string> Asked() const {
        // Besides building the list, this checks every request for its template or style and for
        // its owner. These are EXPECTs because an ASSERT cannot be used in a function that returns
        // a value.
        std::vector<std::string> asked;
        for (const fw::ModalRequest& r : ModalSeam::Requests()) {
            if (r.kind == ModalKind::Dialog) {
                EXPECT_EQ(r.templateId, IDD_DIRINPUT);
                // The directory dialogs belong to the frame, whereas the messages belong to the
                // list view.
                EXPECT_EQ(r.owner.data(), frame.data());
                asked.push_back("D " + r.caption);
            } else {
                EXPECT_EQ(r.style, unsigned{fw::MB_OK | fw::MB_ICONSTOP}) << r.text;
                EXPECT_EQ(r.owner.data(), View());
                asked.push_back(r.text);
            }
        }
        return asked;
    }
    static std::string D(const char* caption) { return std::string("D ") + caption; }

    // Not cleared between commands: a test that runs a second command compares this list before it
    // does so.
    std::vector<std::string> presets;  // the edit's text as each dialog opened
};

TEST_F(EntryCreationTest, TheWizardRegistersRowThenEntryWithDefaultsAtTheEnd) {
    Start();
    AddEntry("/first", "/row", 1);
    // A selected row gives the later test a meaning: the new row must not take the selection away
    // from row 0.
    View()->SetItemSelectedFocused(0);
    // Setting up the list may have marked it as changed; starting from 0, the 1 found below comes
    // from the command.
    View()->listModified = 0;

    Answer("data/");
    Answer("backup");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));

    EXPECT_EQ(Asked(), (std::vector<std::string>{D(kStep1), D(kStep2)}));
    EXPECT_EQ(presets, (std::vector<std::string>{"", ""}));
    ASSERT_EQ(View()->GetItemCount(), 2);
    EXPECT_EQ(View()->GetItemText(1, 0), Path("data"));  // tidied by the dialog
    EXPECT_EQ(View()->GetItemText(1, 1), Path("backup"));
    EXPECT_EQ(View()->GetCheck(1), 0);
    EXPECT_EQ(View()->GetNextSelectedItem(), 0);  // the selection stays
    EXPECT_EQ(View()->listModified, 1);

    // The key of a pair is the source followed directly by the destination. It is counted first
    // since operator[] would add a missing key and so alter the map.
    ASSERT_EQ(Doc()->pairMap.count(Path("data") + Path("backup")), 1u);
    // One entry was there, so the number is 1 + 1 = 2, written with four digits.
    EXPECT_EQ(Doc()->pairMap[Path("data") + Path("backup")], "BkupDir0002");
    const BackupEntry* entry = Doc()->FindEntry(Path("data") + Path("backup"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Base_CmpFileTime, 1);
    EXPECT_EQ(entry->Base_MkDir, 1);
    EXPECT_EQ(entry->Base_BkupSubDir, 1);
    EXPECT_EQ(entry->Base_SubDirDepth, 3);
    EXPECT_TRUE(entry->File_NoBkupExt.empty());
    EXPECT_EQ(entry->Press_PressBkup, 0);
    EXPECT_EQ(entry->Press_PressFileName, "");
    EXPECT_EQ(entry->Press_AutoFileName, 0);
    EXPECT_EQ(entry->Checked, 0);
    EXPECT_EQ(entry->Base_BkupFromDir, Path("data"));
    EXPECT_EQ(entry->Base_BkupToDir, Path("backup"));
}

TEST_F(EntryCreationTest, RejectedDestinationsRepeatOnlyStepTwoWithAnEmptyPreset) {
    Start();
    AddEntry(Path("data"), Path("backup"));
    // A state the wizard itself would refuse to create, needed further down to see which of the
    // two tests comes first.
    AddEntry(Path("other"), Path("other"));  // a registered pair whose two sides are equal
    View()->listModified = 0;

    // Already registered, exactly; the same directory through a link; then the
    // name in another case, which is another directory here, is accepted.
    Answer("data");
    Answer("backup");
    Ok();
    // The link leads back to the source. The pair with this name is not registered, so the first
    // test lets it pass and the second one stops it.
    Answer("datalink/");
    Ok();
    Answer("DATA");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    EXPECT_EQ(Asked(), (std::vector<std::string>{D(kStep1), D(kStep2), kPairTaken, D(kStep2), kSameDirectory,
                                                 D(kStep2)}));
    // Each repeated step 2 opens empty; the wizard does not offer the rejected text again. Copying
    // an entry does.
    EXPECT_EQ(presets, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_NE(Doc()->FindEntry(Path("data") + Path("DATA")), nullptr);

    // The registered pair is tested first, even when its two sides are the same.
    ModalSeam::ClearRequests();
    Answer("other");
    // This destination fails both tests, being a registered pair and the same directory; a single
    // message appears, the one for the pair.
    Answer("other");
    Ok();
    Answer(nullptr);
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    EXPECT_EQ(Asked(), (std::vector<std::string>{D(kStep1), D(kStep2), kPairTaken, D(kStep2)}));

    // The same pair in another case is a new entry.
    ModalSeam::ClearRequests();
    Answer("DATA");
    Answer("backup");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    EXPECT_EQ(Asked(), (std::vector<std::string>{D(kStep1), D(kStep2)}));
    // Two rows from the setup, then data to DATA, then DATA to backup.
    EXPECT_EQ(View()->GetItemCount(), 4);
}

TEST_F(EntryCreationTest, CancellingAfterRejectionsRegistersNothing) {
    Start();
    AddEntry(Path("data"), Path("backup"));
    View()->listModified = 0;
    // Both rounds share one document. As each must leave it as it was, the second starts from the
    // same single entry.
    for (bool atStepOne : {true, false}) {
        if (atStepOne) {
            Answer(nullptr);
        } else {
            // Two rejections, one by each test, and then Cancel: nothing of the rejected attempts
            // may remain.
            Answer("data");
            Answer("backup");
            Ok();
            Answer("data");
            Ok();
            Answer(nullptr);
        }
        EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
        // Row, entry and pair are counted separately, so a command that undid half of its work
        // would be noticed.
        EXPECT_EQ(View()->GetItemCount(), 1);
        EXPECT_EQ(Doc()->EntryCount(), 1);
        EXPECT_EQ(Doc()->pairMap.size(), 1u);
        EXPECT_EQ(View()->listModified, 0);
    }
}

TEST_F(EntryCreationTest, ANewKeyIsTheCountPlusOneOrTheLowestFreeOne) {
    Start();
    for (const char* name : {"/a", "/b", "/c"}) AddEntry(name, "/x");
    Answer("data");
    Answer("backup");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    EXPECT_EQ(Doc()->pairMap[Path("data") + Path("backup")], "BkupDir0004");

    // With the second one gone, count + 1 = 4 is taken: the lowest free number is 2.
    Doc()->RemoveEntry("/b/x");
    // The document and the list do not follow each other here; the test takes the entry out of one
    // and the row out of the other.
    View()->DeleteItem(1);
    Answer("data2");
    Answer("backup");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    EXPECT_EQ(Doc()->pairMap[Path("data2") + Path("backup")], "BkupDir0002");
    EXPECT_EQ(Doc()->EntryCount(), 4);
    // Every entry has one pair and every pair one entry; a number used twice would leave entryMap
    // the smaller.
    EXPECT_EQ(Doc()->entryMap.size(), Doc()->pairMap.size());
}

TEST_F(EntryCreationTest, CopyStartsFromTheSelectedEntryAndShowsARejectedDestinationAgain) {
    Start();
    AddEntry(Path("data"), Path("backup"), 1);
    BackupEntry* original = Doc()->FindEntry(Path("data") + Path("backup"));
    // Each value set here differs from the wizard's default, for instance depth 7 instead of 3, so
    // a copy that fell back on a default would be found.
    original->Base_CmpFileTime = 0;
    original->Base_MkDir = 0;
    original->Base_BkupSubDir = 0;
    original->Base_SubDirDepth = 7;
    original->File_NoBkupExt = {"tmp", "bak"};
    original->Press_PressBkup = 1;
    original->Press_PressFileName = "day.lzh";
    original->Press_AutoFileName = 1;
    View()->SetItemSelectedFocused(0);
    View()->listModified = 0;

    // Step 1 keeps the source; the first destination is the same pair, then the source.
    Answer("data");
    Answer("backup");
    Ok();
    Answer("data");
    Ok();
    Answer("other");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_COPY));
    EXPECT_EQ(Asked(), (std::vector<std::string>{D(kStep1), D(kStep2), kPairTaken, D(kStep2), kSameDirectory,
                                                 D(kStep2)}));
    // The source and the destination of the original, then each rejected text in turn: backup
    // after the first message, data after the second.
    EXPECT_EQ(presets, (std::vector<std::string>{Path("data"), Path("backup"), Path("backup"), Path("data")}));

    ASSERT_EQ(View()->GetItemCount(), 2);
    EXPECT_EQ(View()->GetCheck(1), 0);
    EXPECT_EQ(View()->GetNextSelectedItem(), 0);
    EXPECT_EQ(View()->listModified, 1);
    BackupEntry* copy = Doc()->FindEntry(Path("data") + Path("other"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    // The check mark is the one setting that is not copied: the original has 1, the copy starts
    // with 0.
    EXPECT_EQ(copy->Checked, 0);
    EXPECT_EQ(copy->Base_BkupFromDir, Path("data"));
    EXPECT_EQ(copy->Base_BkupToDir, Path("other"));
    EXPECT_EQ(copy->Base_CmpFileTime, 0);
    EXPECT_EQ(copy->Base_MkDir, 0);
    EXPECT_EQ(copy->Base_BkupSubDir, 0);
    EXPECT_EQ(copy->Base_SubDirDepth, 7);
    EXPECT_EQ(copy->Press_PressBkup, 1);
    EXPECT_EQ(copy->Press_PressFileName, "day.lzh");
    EXPECT_EQ(copy->Press_AutoFileName, 1);
    EXPECT_EQ(copy->File_NoBkupExt, (std::vector<std::string>{"tmp", "bak"}));
    // Changing the copy's list must leave the original's as it was. The pointer to the original is
    // used here after another entry was added, so entries must keep their address.
    copy->File_NoBkupExt.push_back("log");  // its own list
    EXPECT_EQ(original->File_NoBkupExt, (std::vector<std::string>{"tmp", "bak"}));
    EXPECT_EQ(original->Checked, 1);
}

TEST_F(EntryCreationTest, CopyNeedsASelectedRowWithARegisteredEntry) {
    Start();
    AddEntry("/a", "/b");
    // A row without an entry in the document, which makes the look-up fail although a row is
    // selected.
    View()->AppendEntryRow("/not", "/registered", 0);
    // The result is true even though nothing was copied: it says that the command was handled, not
    // that it succeeded.
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_COPY));  // nothing selected
    View()->SetItemSelectedFocused(1);
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_COPY));
    EXPECT_EQ(Asked(), (std::vector<std::string>{"編集する項目が選択されていません。", "バックアップ設定の取得に失敗しました。"}));
    EXPECT_EQ(Doc()->EntryCount(), 1);
}

TEST_F(EntryCreationTest, ADroppedFolderIsTheSourceAsDroppedAndADroppedFileDoesNothing) {
    Start();
    // A file, a missing name and an empty name open nothing.
    View()->OnDropFiles({Path("file.txt"), Path("data")});
    View()->OnDropFiles({Path("missing")});
    View()->OnDropFiles({""});
    EXPECT_TRUE(ModalSeam::Requests().empty());

    // Several folders dropped on the list: one entry, for the first, its name untidied.
    Answer("backup");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("data") + "/")),
                  QUrl::fromLocalFile(QString::fromStdString(Path("other")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop goes to the viewport, the inner widget of an item view that receives drag and drop
    // events. The calls above went straight to OnDropFiles().
    QApplication::sendEvent(View()->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View()->viewport(), &drop);

    // The dropped folder takes the place of step 1, so the source does not pass through a dialog
    // and is not tidied.
    EXPECT_EQ(Asked(), std::vector<std::string>{D(kStep2)});
    EXPECT_EQ(presets, std::vector<std::string>{""});
    ASSERT_EQ(View()->GetItemCount(), 1);
    EXPECT_EQ(View()->GetItemText(0, 0), Path("data") + "/");
    // The slash is part of the key as well: this pair differs from the one made of the same folder
    // without it.
    EXPECT_NE(Doc()->FindEntry(Path("data") + "/" + Path("backup")), nullptr);
    EXPECT_EQ(View()->listModified, 1);
}

TEST_F(EntryCreationTest, AtTenThousandRowsEveryCommandStopsWithTheLimitMessage) {
    Start(false);
    // Rows alone, with no entries behind them, are enough, since the limit goes by the rows of the
    // list.
    for (int i = 0; i < CBrennickView::kMaxRows; ++i) View()->AppendEntryRow("/s" + std::to_string(i), "/d", 0);
    View()->SetItemSelectedFocused(0);
    Ok();
    Ok();
    Ok();
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    // Row 0 has no entry, yet the answer is the limit message and not the failed look-up: the
    // limit is tested first.
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_COPY));
    View()->OnDropFiles({Path("data")});
    EXPECT_EQ(Asked(), (std::vector<std::string>{kTooMany, kTooMany, kTooMany}));
    EXPECT_EQ(View()->GetItemCount(), CBrennickView::kMaxRows);

    // One row fewer and the wizard goes ahead.
    View()->DeleteItem(0);
    ModalSeam::ClearRequests();
    Answer("data");
    Answer("backup");
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));
    // The limit includes its last row: with kMaxRows - 1 rows one more is allowed, which fills the
    // list.
    EXPECT_EQ(View()->GetItemCount(), CBrennickView::kMaxRows);
    EXPECT_NE(Doc()->FindEntry(Path("data") + Path("backup")), nullptr);
}

}  // namespace
