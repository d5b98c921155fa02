// Open, save and save as: the unsaved-changes question, the file dialogs, the rows
// rebuilt after an open, the ticks a save writes, and what a failed save keeps.

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"

using fw::ModalKind;
using fw::ModalSeam;
using uitest::ReadFile;
using uitest::Section;
using uitest::WriteFile;

namespace {

const char kOpenQuestion[] =
    "バックアップ設定が変更されています。\n保存せずに設定の読み込みを行ってもよろしいですか？";
const char kSaveFailed[] = "バックアップ設定の保存に失敗しました。";
const char kFilter[] = "Directory Setting Files (*.Brennick)|*.Brennick|";

class SettingsFileCommandsTest : public uitest::UiTest {
protected:
    // Commands reach the view through the frame, as the menu sends them.
    void Command(int id) { EXPECT_TRUE(frame->OnCmdMsg(id)); }

    std::vector<ModalKind> Kinds() const {
        std::vector<ModalKind> kinds;
        for (const fw::ModalRequest& r : ModalSeam::Requests()) kinds.push_back(r.kind);
        return kinds;
    }
    std::string Caption() const { return frame->windowTitle().toStdString(); }

    // Three sections, the middle one not ticked.
    std::string ThreeEntries() {
        const std::string file = Path("three.Brennick");
        WriteFile(file, Section(1, "/data/one", "/backup/one", 1) + Section(2, "/data/two", "/backup/two", 0) +
                            Section(3, "/data/three", "/backup/three", 1));
        return file;
    }
};

TEST_F(SettingsFileCommandsTest, OpenRebuildsTheRowsInSectionOrderWithTheirTicks) {
    const std::string file = ThreeEntries();
    Start();
    AddEntry("/old", "/entry", 1);  // replaced by the file's entries
    View()->listModified = 0;       // nothing unsaved: no question

    ModalSeam::PushPath(IDOK, file);
    Command(ID_SETTINGS_OPEN);

    ASSERT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::OpenFile});
    const fw::ModalRequest& asked = ModalSeam::Requests()[0];
    EXPECT_EQ(asked.text, kFilter);
    EXPECT_EQ(asked.defaultExt, "Brennick");
    EXPECT_EQ(asked.fileName, "");
    EXPECT_EQ(asked.style, unsigned{fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY});
    EXPECT_EQ(asked.owner.data(), frame.data());

    ASSERT_EQ(View()->GetItemCount(), 3);
    const char* names[] = {"one", "two", "three"};
    const int ticks[] = {1, 0, 1};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(View()->GetItemText(row, 0), std::string("/data/") + names[row]);
        EXPECT_EQ(View()->GetItemText(row, 1), std::string("/backup/") + names[row]);
        EXPECT_EQ(View()->GetCheck(row), ticks[row]);
    }
    EXPECT_EQ(Doc()->FindEntry("/old/entry"), nullptr);
    EXPECT_EQ(View()->listModified, 0);
    EXPECT_EQ(Doc()->currentSettingsFile, file);
    EXPECT_EQ(Caption(), file + " - Brennick for Windows");
}

// Clearing the old rows happens after the file is loaded. A selected old row whose pair
// the file registers again, with another tick, must not hand its tick to the new entry.
TEST_F(SettingsFileCommandsTest, OpenKeepsTheFileTicksWhenAnOldSelectedRowHasTheSamePair) {
    const std::string file = ThreeEntries();
    Start();
    AddEntry("/data/one", "/backup/one", 0);  // ticked in the file
    AddEntry("/data/two", "/backup/two", 1);  // not ticked in the file
    for (int selected : {0, 1}) {
        View()->SetItemSelectedFocused(selected);
        View()->listModified = 0;
        ModalSeam::PushPath(IDOK, file);
        Command(ID_SETTINGS_OPEN);

        ASSERT_EQ(View()->GetItemCount(), 3);
        EXPECT_EQ(View()->GetCheck(0), 1);
        EXPECT_EQ(View()->GetCheck(1), 0);
        EXPECT_EQ(Doc()->FindEntry("/data/one/backup/one")->Checked, 1);
        EXPECT_EQ(Doc()->FindEntry("/data/two/backup/two")->Checked, 0);
        EXPECT_EQ(View()->listModified, 0) << "selected row " << selected;

        // Back to the old ticks for the second pass.
        View()->SetCheck(0, 0);
        View()->SetCheck(1, 1);
    }
}

TEST_F(SettingsFileCommandsTest, OpenWithUnsavedChangesAsksFirstAndEitherCancelChangesNothing) {
    const std::string file = ThreeEntries();
    Start();
    AddEntry("/mine", "/kept", 1);
    View()->listModified = 1;
    Doc()->currentSettingsFile = Path("earlier.Brennick");

    // Cancel to the question, then OK to the question and Cancel in the dialog.
    ModalSeam::PushResult(IDCANCEL);
    Command(ID_SETTINGS_OPEN);
    ModalSeam::PushResult(IDOK);
    ModalSeam::PushResult(IDCANCEL);
    Command(ID_SETTINGS_OPEN);

    EXPECT_EQ(Kinds(), (std::vector<ModalKind>{ModalKind::MessageBox, ModalKind::MessageBox, ModalKind::OpenFile}));
    EXPECT_EQ(ModalSeam::Requests()[0].text, kOpenQuestion);
    EXPECT_EQ(ModalSeam::Requests()[0].style, unsigned{fw::MB_OKCANCEL | fw::MB_ICONQUESTION});
    EXPECT_EQ(ModalSeam::Requests()[0].owner.data(), View());
    ASSERT_EQ(View()->GetItemCount(), 1);
    EXPECT_EQ(View()->GetItemText(0, 0), "/mine");
    EXPECT_NE(Doc()->FindEntry("/mine/kept"), nullptr);
    EXPECT_EQ(View()->listModified, 1);
    EXPECT_EQ(Doc()->currentSettingsFile, Path("earlier.Brennick"));

    // OK and a file: loaded.
    ModalSeam::ClearRequests();
    ModalSeam::PushResult(IDOK);
    ModalSeam::PushPath(IDOK, file);
    Command(ID_SETTINGS_OPEN);
    EXPECT_EQ(Kinds(), (std::vector<ModalKind>{ModalKind::MessageBox, ModalKind::OpenFile}));
    EXPECT_EQ(View()->GetItemCount(), 3);
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(SettingsFileCommandsTest, OpeningAFileWithoutEntriesGivesAnEmptyListWithoutAMessage) {
    const std::string file = Path("empty.Brennick");
    WriteFile(file, "; nothing here\r\n");
    Start();
    AddEntry("/a", "/b");
    View()->listModified = 0;
    ModalSeam::PushPath(IDOK, file);
    Command(ID_SETTINGS_OPEN);
    EXPECT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::OpenFile});
    EXPECT_EQ(View()->GetItemCount(), 0);
    EXPECT_EQ(Doc()->EntryCount(), 0);
    EXPECT_EQ(Doc()->currentSettingsFile, file);
}

TEST_F(SettingsFileCommandsTest, SaveAfterStartUpAsksForANameThenSavesThereWithoutAsking) {
    Start();
    AddEntry("/src", "/dst");
    View()->listModified = 1;
    const std::string chosen = Path("chosen.Brennick");

    ModalSeam::PushPath(IDOK, chosen);
    Command(ID_SETTINGS_SAVE);
    ASSERT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::SaveFile});
    const fw::ModalRequest& asked = ModalSeam::Requests()[0];
    EXPECT_EQ(asked.text, kFilter);
    EXPECT_EQ(asked.defaultExt, "Brennick");
    EXPECT_EQ(asked.fileName, "");
    // No question before an existing file is overwritten.
    EXPECT_EQ(asked.style, unsigned{fw::OFN_HIDEREADONLY});
    EXPECT_EQ(asked.owner.data(), frame.data());
    EXPECT_EQ(ReadFile(chosen), Section(1, "/src", "/dst", 0));
    EXPECT_EQ(View()->listModified, 0);
    EXPECT_EQ(Doc()->currentSettingsFile, chosen);
    // The list now belongs to the file it was saved as: the caption names it.
    EXPECT_EQ(Caption(), chosen + " - Brennick for Windows");

    ModalSeam::ClearRequests();
    AddEntry("/src2", "/dst2");
    View()->listModified = 1;
    Command(ID_SETTINGS_SAVE);
    EXPECT_TRUE(ModalSeam::Requests().empty());
    EXPECT_EQ(ReadFile(chosen), Section(1, "/src", "/dst", 0) + Section(2, "/src2", "/dst2", 0));
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(SettingsFileCommandsTest, CancelledSaveAsChangesNothing) {
    Start();
    AddEntry("/src", "/dst");
    View()->listModified = 1;
    ModalSeam::PushResult(IDCANCEL);
    Command(ID_SETTINGS_SAVE);  // no current file: save as
    EXPECT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::SaveFile});
    EXPECT_EQ(View()->listModified, 1);
    EXPECT_EQ(Doc()->currentSettingsFile, "");
}

TEST_F(SettingsFileCommandsTest, SaveAsOntoAnExistingFileKeepsItsForeignLinesAndNamesItInTheCaption) {
    const std::string loaded = ThreeEntries();
    WriteAppIni(1, loaded);
    const std::string target = Path("target.Brennick");
    WriteFile(target, "; written by hand\r\n[Notes]\r\nwho=me\r\n" + Section(1, "/old", "/old", 1));
    Start();
    ASSERT_EQ(View()->GetItemCount(), 3);
    View()->DeleteItem(2);
    View()->DeleteItem(1);

    ModalSeam::PushPath(IDOK, target);
    Command(ID_SETTINGS_SAVE_AS);
    EXPECT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::SaveFile});  // and no question
    EXPECT_EQ(ReadFile(target), "; written by hand\r\n[Notes]\r\nwho=me\r\n" + Section(1, "/data/one", "/backup/one", 1));
    EXPECT_EQ(Doc()->currentSettingsFile, target);
    EXPECT_EQ(Caption(), target + " - Brennick for Windows");
}

TEST_F(SettingsFileCommandsTest, AFailedSaveKeepsListModifiedAndTheCurrentFile) {
    Start();
    AddEntry("/src", "/dst");
    const std::string first = Path("first.Brennick");
    ModalSeam::PushPath(IDOK, first);
    Command(ID_SETTINGS_SAVE_AS);
    ASSERT_EQ(Doc()->currentSettingsFile, first);

    // Save as into a directory that does not exist: the error, nothing else changes.
    AddEntry("/src2", "/dst2");
    View()->listModified = 1;
    ModalSeam::ClearRequests();
    ModalSeam::PushPath(IDOK, Path("no-such-dir/x.Brennick"));
    Command(ID_SETTINGS_SAVE_AS);
    ASSERT_EQ(Kinds(), (std::vector<ModalKind>{ModalKind::SaveFile, ModalKind::MessageBox}));
    EXPECT_EQ(ModalSeam::Requests()[1].text, kSaveFailed);
    EXPECT_EQ(ModalSeam::Requests()[1].style, unsigned{fw::MB_OK | fw::MB_ICONSTOP});
    EXPECT_EQ(ModalSeam::Requests()[1].owner.data(), View());
    EXPECT_EQ(View()->listModified, 1);
    EXPECT_EQ(Doc()->currentSettingsFile, first);
    EXPECT_EQ(Caption(), first + " - Brennick for Windows") << "a failed save as names no file";
    EXPECT_FALSE(uitest::Exists(Path("no-such-dir")));

    // A following save still writes to the earlier file.
    ModalSeam::ClearRequests();
    Command(ID_SETTINGS_SAVE);
    EXPECT_TRUE(ModalSeam::Requests().empty());
    EXPECT_EQ(ReadFile(first), Section(1, "/src", "/dst", 0) + Section(2, "/src2", "/dst2", 0));
    EXPECT_EQ(View()->listModified, 0);

    // Save to a current file that can no longer be written: the error, and it stays current.
    const std::string gone = Path("gone/x.Brennick");
    Doc()->currentSettingsFile = gone;
    View()->listModified = 1;
    Command(ID_SETTINGS_SAVE);
    ASSERT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::MessageBox});
    EXPECT_EQ(ModalSeam::Requests()[0].text, kSaveFailed);
    EXPECT_EQ(View()->listModified, 1);
    EXPECT_EQ(Doc()->currentSettingsFile, gone);
}

TEST_F(SettingsFileCommandsTest, SaveWritesTheTicksAsTheRowsShowThem) {
    const std::string file = ThreeEntries();
    WriteAppIni(1, file);
    Start(false);  // hidden: the tick rule is asleep, so only the save can copy the ticks
    View()->SetCheck(0, 0);
    View()->SetCheck(1, 1);
    ASSERT_EQ(Doc()->FindEntry("/data/one/backup/one")->Checked, 1);

    Command(ID_SETTINGS_SAVE);
    EXPECT_TRUE(ModalSeam::Requests().empty());
    EXPECT_EQ(ReadFile(file), Section(1, "/data/one", "/backup/one", 0) + Section(2, "/data/two", "/backup/two", 1) +
                                  Section(3, "/data/three", "/backup/three", 1));
    EXPECT_EQ(Doc()->FindEntry("/data/one/backup/one")->Checked, 0);
    EXPECT_EQ(Doc()->FindEntry("/data/two/backup/two")->Checked, 1);
}

TEST_F(SettingsFileCommandsTest, SavingAnEmptyListSucceeds) {
    Start();
    View()->listModified = 1;
    const std::string file = Path("empty.Brennick");
    ModalSeam::PushPath(IDOK, file);
    Command(ID_SETTINGS_SAVE_AS);
    EXPECT_EQ(Kinds(), std::vector<ModalKind>{ModalKind::SaveFile});
    EXPECT_TRUE(uitest::Exists(file));
    EXPECT_EQ(View()->listModified, 0);
    EXPECT_EQ(Doc()->currentSettingsFile, file);
}

}  // namespace
