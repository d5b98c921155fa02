// The directory input dialog: what it shows when it opens, the existence test on the
// text as typed, the tidying on OK, the browse button, dropped names, and the limit
// of 256 characters for a path the program put there.

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/DirInputDlg.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"

using fw::ModalKind;
using fw::ModalSeam;

namespace {

// The message for a missing path and also for a path that is a file; the tests compare it to the
// letter.
const char kNoSuchPath[] = "指定されたパスは存在しません。";

// The cast is unchecked, so the window must be a CDialog. The scripts below pass on the window
// they were given for the dialog they opened.
QLineEdit* EditOf(QWidget* window) {
    return static_cast<fw::CDialog*>(window)->Item<QLineEdit>(IDC_DIRINPUT_PATH);
}

// Both events are sent, not posted: they point to data on this function's stack, and the edit
// already shows the result when Drop returns.
void Drop(QWidget* window, const std::vector<std::string>& names) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& name : names) urls << QUrl::fromLocalFile(QString::fromStdString(name));
    data.setUrls(urls);
    // The toolkit hands a drop to the window that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

class DirInputDlgTest : public uitest::UiTest {
protected:
    void SetUp() override {
        // The base is set up first, before Path() is used to place the folders.
        uitest::UiTest::SetUp();
        dir = Path("d");
        std::filesystem::create_directories(dir + "/sub");
        // The C++ literal holds one backslash, so this is a single folder whose name contains it,
        // not a folder within another.
        std::filesystem::create_directories(dir + "/back\\slash");
        uitest::WriteFile(dir + "/file.txt", "x");
    }

    // Types text into the edit and presses OK; the dialog's result.
    int TypeAndOk(DirInputDlg& dlg, const std::string& text) {
        // The answer is pushed before DoModal(), which runs act on the open dialog and takes its
        // return value as the button pressed. If the dialog refuses that OK, DoModal() gives
        // IDCANCEL, so the caller can tell refusal from success by the result.
        fw::ModalAnswer answer;
        answer.act = [text](QWidget* window) {
            EditOf(window)->setText(QString::fromStdString(text));
            return IDOK;
        };
        ModalSeam::Push(answer);
        return dlg.DoModal();
    }

    // Requests of other kinds, the dialog itself and the folder chooser, are skipped, so a test
    // can compare the whole list with the messages it expects.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const fw::ModalRequest& r : ModalSeam::Requests())
            if (r.kind == ModalKind::MessageBox) texts.push_back(r.text);
        return texts;
    }

    std::string dir;
};

TEST_F(DirInputDlgTest, OkTestsTheTypedTextThenTidiesIt) {
    // An empty path stands for refusal. That leaves no way to expect an accepted empty path, and
    // none is needed: the empty text is tried with mustExist set and is refused.
    struct Case {
        std::string typed;
        int mustExist;
        std::string path;  // after OK; empty: refused
    } cases[] = {
        {dir + "/sub", 1, dir + "/sub"},
        {dir + "/sub/", 1, dir + "/sub"},
        {dir + "//sub///", 1, dir + "/sub"},
        {dir + "/back\\slash\\", 0, dir + "/back\\slash\\"},  // '\' is a name character
        {dir + "/back\\slash/", 1, dir + "/back\\slash"},
        {"/", 1, "/"},
        {"///", 1, "/"},
        {"", 1, ""},
        {dir + "/missing", 1, ""},
        {dir + "/file.txt", 1, ""},
        {dir + "/missing//x/", 0, dir + "/missing/x"},
    };
    for (const Case& c : cases) {
        // Requests pile up from one dialog to the next; without this, Messages() would still hold
        // the refusals of earlier cases.
        ModalSeam::ClearRequests();
        DirInputDlg dlg("caption", c.mustExist);
        // No case expects this value, so any expected path must have come out of the edit.
        dlg.path = "preset";
        const int result = TypeAndOk(dlg, c.typed);
        if (c.path.empty()) {
            EXPECT_EQ(result, IDCANCEL) << c.typed;  // OK refused; the script then cancelled
            EXPECT_EQ(Messages(), std::vector<std::string>{kNoSuchPath}) << c.typed;
            // The text has reached path although OK was refused: the exchange with the edit comes
            // before the test for existence. A caller must look at the result before it uses path.
            EXPECT_EQ(dlg.path, c.typed) << c.typed;
        } else {
            EXPECT_EQ(result, IDOK) << c.typed;
            EXPECT_TRUE(Messages().empty()) << c.typed;
            // Doubled and trailing slashes go, but a root stays a root: "//sub///" after dir
            // becomes "/sub", and "///" becomes "/" rather than nothing.
            EXPECT_EQ(dlg.path, c.path) << c.typed;
        }
    }
}

TEST_F(DirInputDlgTest, OpensWithCaptionPresetAndTheFocusInTheEdit) {
    DirInputDlg dlg("Step1 : コピー元ディレクトリを設定してください", 1);
    dlg.path = dir + "/sub";
    QString shown, title;
    bool focused = false;
    int typed = 0;
    fw::ModalAnswer answer;
    // Capturing by reference is fine since act runs inside DoModal(), while these locals exist.
    // The findings are kept in them and compared after the dialog has closed.
    answer.act = [&](QWidget* window) {
        title = window->windowTitle();
        QLineEdit* edit = EditOf(window);
        shown = edit->text();
        // focusWidget() names the child that has or would get the focus in this window, so the
        // test does not depend on the window being active.
        focused = window->focusWidget() == edit;
        edit->clear();
        // Key by key, as a user would: of 300 characters, kMaxPathChars stay. Text put there by
        // the program is not cut this way, as the test with the long directory shows.
        QTest::keyClicks(edit, QString(300, QLatin1Char('a')));
        typed = static_cast<int>(edit->text().size());
        return IDCANCEL;
    };
    ModalSeam::Push(answer);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].templateId, IDD_DIRINPUT);
    EXPECT_EQ(title, QStringLiteral("Step1 : コピー元ディレクトリを設定してください"));
    EXPECT_EQ(shown.toStdString(), dir + "/sub");
    EXPECT_TRUE(focused);
    EXPECT_EQ(typed, DirInputDlg::kMaxPathChars);
    // Cancel takes nothing from the edit.
    EXPECT_EQ(dlg.path, dir + "/sub");
}

TEST_F(DirInputDlgTest, EscapeCancelsAndARefusedOkLeavesTheDialogOpenWithItsText) {
    DirInputDlg dlg("caption", 1);
    bool openAfterRefusal = false;
    QString textAfterRefusal;
    fw::ModalAnswer answer;
    answer.act = [&](QWidget* window) {
        auto* dialog = static_cast<DirInputDlg*>(window);
        EditOf(window)->setText(QString::fromStdString(dir + "//missing/"));
        // The command is given directly instead of being returned from act, so the script goes on
        // and can look at the dialog after the refusal.
        dialog->OnCmdMsg(IDOK);
        openAfterRefusal = !dialog->Ended();
        textAfterRefusal = EditOf(window)->text();
        // The edit now holds a directory that exists, so a late OK would give IDOK. The IDCANCEL
        // below thus shows that Esc ended the dialog.
        EditOf(window)->setText(QString::fromStdString(dir + "/sub"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &escape);
        return IDOK;  // not reached: Esc has ended it
    };
    ModalSeam::Push(answer);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterRefusal);
    // The edit keeps the doubled and the trailing slash: a refused OK does not tidy what the user
    // sees.
    EXPECT_EQ(textAfterRefusal.toStdString(), dir + "//missing/");
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoSuchPath});
}

TEST_F(DirInputDlgTest, BrowseShowsTheChosenFolderAndCancelOrNoPathChangesNothing) {
    DirInputDlg dlg("caption", 1);
    dlg.path = dir;
    QString afterCancel, afterChoice, afterNoPath;
    fw::ModalAnswer answer;
    answer.act = [&](QWidget* window) {
        auto* dialog = static_cast<DirInputDlg*>(window);
        // The answer for the folder chooser has to be waiting before the command that opens it,
        // because OnCmdMsg() returns only when the chooser is done.
        ModalSeam::PushResult(IDCANCEL);
        dialog->OnCmdMsg(IDC_DIRINPUT_BROWSE);
        afterCancel = EditOf(window)->text();
        // The trailing slash reaches the edit as it is; the final OK takes it off, so path ends as
        // dir + "/sub".
        ModalSeam::PushPath(IDOK, dir + "/sub/");
        dialog->OnCmdMsg(IDC_DIRINPUT_BROWSE);
        afterChoice = EditOf(window)->text();
        // Two answers for one command, used in the order they were pushed: the chooser's first,
        // then the one for the message box that follows.
        ModalSeam::PushPath(IDOK, "");  // a choice that gives no path
        ModalSeam::PushResult(IDOK);    // its message
        dialog->OnCmdMsg(IDC_DIRINPUT_BROWSE);
        afterNoPath = EditOf(window)->text();
        return IDOK;
    };
    ModalSeam::Push(answer);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(afterCancel.toStdString(), dir);
    EXPECT_EQ(afterChoice.toStdString(), dir + "/sub/");
    EXPECT_EQ(afterNoPath.toStdString(), dir + "/sub/");
    EXPECT_EQ(Messages(), std::vector<std::string>{"パスの取得に失敗しました。"});
    EXPECT_EQ(dlg.path, dir + "/sub");

    std::vector<fw::ModalRequest> folders;
    for (const fw::ModalRequest& r : ModalSeam::Requests())
        if (r.kind == ModalKind::Folder) folders.push_back(r);
    // One chooser for each press of the button, including the press that was cancelled and the one
    // that gave no path.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].text, "ディレクトリを選択してください。");
    EXPECT_EQ(folders[0].owner.data(), &dlg);
}

TEST_F(DirInputDlgTest, ADropPutsTheFirstNameInTheEditAndOkTestsIt) {
    // Several folders: the first one's name replaces what was typed.
    DirInputDlg dlg("caption", 1);
    QString shown;
    fw::ModalAnswer answer;
    answer.act = [&](QWidget* window) {
        EditOf(window)->setText(QStringLiteral("typed"));
        // Both names are existing directories, so OK would accept either; the comparison of the
        // text shows that the first one was taken.
        Drop(window, {dir + "/sub", dir});
        shown = EditOf(window)->text();
        return IDOK;
    };
    ModalSeam::Push(answer);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown.toStdString(), dir + "/sub");
    EXPECT_EQ(dlg.path, dir + "/sub");

    // A file is taken into the edit too; OK refuses it.
    ModalSeam::ClearRequests();
    DirInputDlg fileDlg("caption", 1);
    fw::ModalAnswer dropFile;
    dropFile.act = [&](QWidget* window) {
        Drop(window, {dir + "/file.txt"});
        shown = EditOf(window)->text();
        return IDOK;
    };
    ModalSeam::Push(dropFile);
    // IDCANCEL although act returned IDOK: the OK was refused, as in TypeAndOk.
    EXPECT_EQ(fileDlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown.toStdString(), dir + "/file.txt");
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoSuchPath});
}

TEST_F(DirInputDlgTest, ALongerPathFromADropOrTheBrowserIsRefusedAndTheDialogStaysOpen) {
    // An existing directory whose path has more than 256 characters.
    std::string longDir = dir;
    while (longDir.size() <= 300) longDir += "/" + std::string(40, 'n');
    // Each pass of the loop adds 41 characters, so the path ends up with at least 301, above the
    // limit of 256. The directory really exists, so its length is the sole reason to refuse it.
    std::filesystem::create_directories(longDir);

    for (bool fromBrowser : {false, true}) {
        ModalSeam::ClearRequests();
        DirInputDlg dlg("caption", 1);
        bool stayedOpen = false;
        QString kept;
        fw::ModalAnswer answer;
        answer.act = [&](QWidget* window) {
            auto* dialog = static_cast<DirInputDlg*>(window);
            if (fromBrowser) {
                ModalSeam::PushPath(IDOK, longDir);
                dialog->OnCmdMsg(IDC_DIRINPUT_BROWSE);
            } else {
                Drop(window, {longDir + "/"});
            }
            // This OK must be refused by the length test. The message expected below is the one
            // for a path too long, not the one for a missing path.
            dialog->OnCmdMsg(IDOK);
            stayedOpen = !dialog->Ended();
            kept = EditOf(window)->text();
            // A short path followed by OK shows that the dialog can still be used after the
            // refusal.
            EditOf(window)->setText(QString::fromStdString(dir + "/sub"));
            return IDOK;
        };
        ModalSeam::Push(answer);
        EXPECT_EQ(dlg.DoModal(), IDOK) << fromBrowser;
        EXPECT_TRUE(stayedOpen) << fromBrowser;
        // The drop came with a trailing slash, which is gone by now; apart from that the path is
        // complete in both rounds.
        EXPECT_EQ(kept.toStdString(), longDir) << fromBrowser;  // whole, never cut to a different path
        EXPECT_EQ(Messages(), std::vector<std::string>{fw::TooLongMessage(DirInputDlg::kMaxPathChars)}) << fromBrowser;
        EXPECT_EQ(dlg.path, dir + "/sub") << fromBrowser;
    }
}

}  // namespace
