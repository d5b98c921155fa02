// The options command and its sheet: six settings in and out, the tidying of the
// two file paths, the enable rules, the two file dialogs, a file dropped on the log
// path, the hidden size, and the settings the command never touches.

#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <functional>

#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/BackupOption.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/FileDialog.h"

using fw::ModalAnswer;
using fw::ModalKind;
using fw::ModalSeam;

namespace {

// The options command is run with its modal sheet replaced by a callback. A test hands RunOptions
// a function that works the pages and returns the button's id, and once the command has ended it
// compares the document with what it held before. SetUp fills the document with untidy paths and
// distinct task values, so a tidied, an untouched and a mixed-up setting can be told apart. File
// dialogs and message boxes pass through the same seam, which also records each request for
// LastAsked.
class OptionsTest : public uitest::UiTest {
protected:
    // Start must come before Doc is used. Requests are cleared last, so a test sees only those it
    // caused itself.
    void SetUp() override {
        UiTest::SetUp();
        Start();
        CBrennickDoc* doc = Doc();
        doc->BASE_DefSetRead = 1;
        // The doubled slashes are deliberate: "/set/a.Brennick" afterwards shows that the page was
        // stored, the old text that it was not.
        doc->BASE_DefSetFile = "//set//a.Brennick";
        doc->BASE_TaskTray = 1;
        doc->LOG_Enabled = 1;
        doc->LOG_Path = "/logs//backup.log";
        doc->LOG_MaxSize = 5000;
        int n = 1;
        for (int* task : Tasks()) *task = n++;  // every TASK setting its own value
        ModalSeam::ClearRequests();
    }

    // The pointers lead into the open document, so writing through them sets its fields. The order
    // matters, since ExpectTasksAsTheyWere expects the values 1 to 10 in it.
    std::vector<int*> Tasks() const {
        CBrennickDoc* d = Doc();
        return {&d->TASK_OnlySelectedItemBackup, &d->TASK_StartTime, &d->TASK_Sun, &d->TASK_Mon, &d->TASK_Tue,
                &d->TASK_Wed, &d->TASK_Thu, &d->TASK_Fri, &d->TASK_Sat, &d->TASK_AutoStart};
    }
    void ExpectTasksAsTheyWere() const {
        int n = 1;
        for (int* task : Tasks()) EXPECT_EQ(*task, n++);
    }

    // Runs the options command with the sheet worked by act.
    void RunOptions(std::function<int(BackupOption&)> act) {
        ModalSeam::Push(ModalAnswer{0, {}, [act](QWidget* w) { return act(*static_cast<BackupOption*>(w)); }});
        View()->DoCommand(ID_OPTIONS);
    }
    static fw::CPropertyPage* Page(BackupOption& s, int i) { return s.GetPage(i); }
    static QLineEdit* Edit(fw::CPropertyPage* p, int id) { return p->Item<QLineEdit>(id); }

    // Returns the latest request of that kind, or null if there was none. The result points into
    // the seam's list, so ask again after another request or a clear.
    static const fw::ModalRequest* LastAsked(ModalKind kind) {
        const fw::ModalRequest* found = nullptr;
        for (const fw::ModalRequest& r : ModalSeam::Requests())
            if (r.kind == kind) found = &r;
        return found;
    }
};

TEST_F(OptionsTest, OkWithoutTheLogPageTidiesTheDefaultFileAndKeepsTheLogSettings) {
    RunOptions([](BackupOption& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // A page is created only when first shown. The log page therefore has no controls to read
        // on OK, and its path keeps the double slash.
        EXPECT_FALSE(sheet.GetPage(1)->Created());
        return IDOK;
    });
    const fw::ModalRequest* shown = LastAsked(ModalKind::Dialog);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "ｵﾌﾟｼｮﾝ設定 - Brennick for Windows");
    EXPECT_EQ(shown->owner, frame.data()) << "made without a parent: the main window owns it";
    CBrennickDoc* doc = Doc();
    EXPECT_EQ(doc->BASE_DefSetFile, "/set/a.Brennick");
    EXPECT_EQ(doc->BASE_DefSetRead, 1);
    EXPECT_EQ(doc->BASE_TaskTray, 1);
    EXPECT_EQ(doc->LOG_Path, "/logs//backup.log") << "the log page was never shown";
    EXPECT_EQ(doc->LOG_Enabled, 1);
    EXPECT_EQ(doc->LOG_MaxSize, 5000);
    ExpectTasksAsTheyWere();
    EXPECT_EQ(View()->listModified, 0);
    // The changed settings live in the document only; the settings file must not appear as a side
    // effect.
    EXPECT_FALSE(uitest::Exists(iniPath)) << "the command writes no file";
}

TEST_F(OptionsTest, LeavingEachPageTidiesItsPathAndKeepsATrailingSlash) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Each run of slashes shrinks to one, even at the start: "//srv///logs/" becomes "/srv/logs/".
    const Case cases[] = {
        {"/logs//backup.log", "/logs/backup.log"},
        {"//srv///logs/", "/srv/logs/"},  // the trailing separator of a file path stays
        {"logs\\a.log", "logs\\a.log"},   // a backslash is a character here
        {"", ""},                         // logging on with no path is accepted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The same text takes both ways of being stored: the log path is tidied when its page is
        // left, the default file when OK is pressed on the page still active.
        RunOptions([&](BackupOption& sheet) {
            EXPECT_TRUE(sheet.SetActivePage(1));
            Edit(Page(sheet, 1), IDC_LOG_PATH)->setText(QString::fromUtf8(c.typed));
            EXPECT_TRUE(sheet.SetActivePage(0));
            EXPECT_EQ(Edit(Page(sheet, 1), IDC_LOG_PATH)->text(), QString::fromUtf8(c.stored)) << "shown tidied";
            Edit(Page(sheet, 0), IDC_OPT_DEFSETFILE)->setText(QString::fromUtf8(c.typed));
            return IDOK;
        });
        EXPECT_EQ(Doc()->LOG_Path, c.stored);
        EXPECT_EQ(Doc()->BASE_DefSetFile, c.stored);
        EXPECT_EQ(Doc()->LOG_MaxSize, 5000);
    }
    EXPECT_EQ(View()->listModified, 0);
}

TEST_F(OptionsTest, CancelChangesNothingWhateverWasDone) {
    RunOptions([](BackupOption& sheet) {
        sheet.GetPage(0)->Item<QCheckBox>(IDC_OPT_DEFSETREAD)->click();
        // Changing pages stores the first page in the sheet, not in the document. So after Cancel
        // the document still has its tick and its untidied path.
        EXPECT_TRUE(sheet.SetActivePage(1));
        sheet.GetPage(1)->Item<QCheckBox>(IDC_LOG_ENABLED)->click();
        Edit(sheet.GetPage(1), IDC_LOG_PATH)->setText(QStringLiteral("/elsewhere.log"));
        return IDCANCEL;
    });
    EXPECT_EQ(Doc()->BASE_DefSetRead, 1);
    EXPECT_EQ(Doc()->BASE_DefSetFile, "//set//a.Brennick");
    EXPECT_EQ(Doc()->LOG_Enabled, 1);
    EXPECT_EQ(Doc()->LOG_Path, "/logs//backup.log");
}

TEST_F(OptionsTest, UntickedBoxesDisableTheirControlsButKeepTheirPaths) {
    RunOptions([](BackupOption& sheet) {
        fw::CPropertyPage* base = sheet.GetPage(0);
        EXPECT_TRUE(base->GetDlgItem(IDC_OPT_DEFSETFILE)->isEnabled());
        // Visibility is asked relative to the page, so the answer does not depend on whether the
        // page itself is on screen. The hidden box keeps its stored value of 1 through OK.
        EXPECT_FALSE(base->GetDlgItem(IDC_OPT_TASKTRAY)->isVisibleTo(base));
        EXPECT_FALSE(base->GetDlgItem(IDC_OPT_TASKTRAY)->isEnabled());
        base->Item<QCheckBox>(IDC_OPT_DEFSETREAD)->click();
        EXPECT_FALSE(base->GetDlgItem(IDC_OPT_DEFSETFILE)->isEnabled());
        EXPECT_FALSE(base->GetDlgItem(IDC_OPT_DEFSETBROWSE)->isEnabled());

        EXPECT_TRUE(sheet.SetActivePage(1));
        fw::CPropertyPage* log = sheet.GetPage(1);
        EXPECT_FALSE(log->GetDlgItem(IDC_LOG_MAXSIZE)->isVisibleTo(log));
        // SetUp had logging on, so this click turns it off. The three disabled controls are still
        // read on OK, which is why the path below comes back tidied and not empty.
        log->Item<QCheckBox>(IDC_LOG_ENABLED)->click();
        for (int id : {IDC_LOG_PATH, IDC_LOG_MAXSIZE, IDC_LOG_BROWSE}) EXPECT_FALSE(log->GetDlgItem(id)->isEnabled()) << id;
        return IDOK;
    });
    EXPECT_EQ(Doc()->BASE_DefSetRead, 0);
    EXPECT_EQ(Doc()->BASE_DefSetFile, "/set/a.Brennick");
    EXPECT_EQ(Doc()->LOG_Enabled, 0);
    EXPECT_EQ(Doc()->LOG_Path, "/logs/backup.log");
    EXPECT_EQ(Doc()->BASE_TaskTray, 1);
    ExpectTasksAsTheyWere();
}

TEST_F(OptionsTest, TheBrowseButtonsAskForTheirFilesAndALongChoiceIsRefusedOnLeaving) {
    // 257 characters with the slash, one more than the 256 the edit accepts.
    const std::string tooLong = "/" + std::string(256, 'x');
    RunOptions([&](BackupOption& sheet) {
        fw::CPropertyPage* base = sheet.GetPage(0);
        // The path answer is queued before the click, because the click opens the dialog and
        // returns only after it has been answered. Cancelling leaves the edit as it was, double
        // slashes included.
        ModalSeam::PushPath(IDCANCEL, "");
        base->Item<QPushButton>(IDC_OPT_DEFSETBROWSE)->click();
        const fw::ModalRequest* asked = LastAsked(ModalKind::OpenFile);
        EXPECT_EQ(asked->text, "Directory Setting Files (*.Brennick)|*.Brennick|");
        EXPECT_EQ(asked->defaultExt, "Brennick");
        EXPECT_EQ(asked->fileName, "");
        // A settings file has to exist to be chosen; the log dialog further down lacks that flag.
        EXPECT_EQ(asked->style, fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY);
        EXPECT_EQ(asked->owner, base);
        EXPECT_EQ(Edit(base, IDC_OPT_DEFSETFILE)->text(), QStringLiteral("//set//a.Brennick"));

        ModalSeam::PushPath(IDOK, "/chosen/b.Brennick");
        base->Item<QPushButton>(IDC_OPT_DEFSETBROWSE)->click();
        EXPECT_EQ(Edit(base, IDC_OPT_DEFSETFILE)->text(), QStringLiteral("/chosen/b.Brennick"));

        EXPECT_TRUE(sheet.SetActivePage(1));
        fw::CPropertyPage* log = sheet.GetPage(1);
        ModalSeam::PushPath(IDOK, tooLong);
        log->Item<QPushButton>(IDC_LOG_BROWSE)->click();
        asked = LastAsked(ModalKind::OpenFile);
        EXPECT_EQ(asked->text, "Log Files (*.log)|*.log|");
        EXPECT_EQ(asked->defaultExt, "log");
        EXPECT_EQ(asked->style, fw::OFN_HIDEREADONLY) << "a log that does not exist yet may be chosen";
        EXPECT_EQ(Edit(log, IDC_LOG_PATH)->text().toStdString(), tooLong) << "shown whole";
        // Cleared so that the message box found next can only come from PressOK.
        ModalSeam::ClearRequests();
        EXPECT_FALSE(sheet.PressOK());
        EXPECT_EQ(LastAsked(ModalKind::MessageBox)->text, fw::TooLongMessage(256));
        EXPECT_EQ(sheet.focusWidget(), log->GetDlgItem(IDC_LOG_PATH));
        // The refusal leaves the sheet open with the focus on the faulty path. A path that fits
        // lets the closing OK go through.
        Edit(log, IDC_LOG_PATH)->setText(QStringLiteral("/new.log"));
        return IDOK;
    });
    EXPECT_EQ(Doc()->BASE_DefSetFile, "/chosen/b.Brennick");
    EXPECT_EQ(Doc()->LOG_Path, "/new.log");
}

TEST_F(OptionsTest, AFileDroppedOnTheLogPathReplacesItWithTheFirstName) {
    RunOptions([](BackupOption& sheet) {
        EXPECT_TRUE(sheet.SetActivePage(1));
        QLineEdit* path = Edit(sheet.GetPage(1), IDC_LOG_PATH);
        // Existing text shows the difference between replacing and inserting, as an insertion
        // would leave "typed" in the result.
        path->setText(QStringLiteral("typed"));
        // A drop is preceded by a drag enter, as in a real drag. Both events are handled before
        // sendEvent returns, so they and the mime data can live on the stack.
        auto drop = [path](QMimeData& data) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(path, &enter);
            QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(path, &event);
        };
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/var/log/first.log")),
                       QUrl::fromLocalFile(QStringLiteral("/var/log/second.log"))});
        drop(files);
        EXPECT_EQ(path->text(), QStringLiteral("/var/log/first.log")) << "set, not inserted as text";
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/x.log"))});
        drop(remote);
        EXPECT_EQ(path->text(), QStringLiteral("/var/log/first.log")) << "no file name: nothing changes";
        return IDOK;
    });
    EXPECT_EQ(Doc()->LOG_Path, "/var/log/first.log");
}

TEST_F(OptionsTest, AStoredSizeOutsideTheRangeNeverTrapsTheSheet) {
    // 5000 lies within 1000 to 1000000 and 2000000 above it. Showing and leaving the page must
    // neither raise a message nor change the stored number, even when it is out of range.
    for (int stored : {5000, 2000000}) {
        SCOPED_TRACE(stored);
        Doc()->LOG_MaxSize = stored;
        RunOptions([](BackupOption& sheet) {
            EXPECT_TRUE(sheet.SetActivePage(1));
            EXPECT_TRUE(sheet.SetActivePage(0)) << "the log page can be left";
            EXPECT_TRUE(sheet.SetActivePage(1));
            return IDOK;
        });
        EXPECT_EQ(Doc()->LOG_MaxSize, stored);
        EXPECT_EQ(LastAsked(ModalKind::MessageBox), nullptr);
    }
    // A size the program would put into the edit is still checked against the range.
    RunOptions([](BackupOption& sheet) {
        EXPECT_TRUE(sheet.SetActivePage(1));
        // 999 is one below the minimum, so OK is refused. The callback then cancels, and the
        // document keeps 2000000 from the last pass of the loop.
        Edit(sheet.GetPage(1), IDC_LOG_MAXSIZE)->setText(QStringLiteral("999"));
        EXPECT_FALSE(sheet.PressOK());
        EXPECT_EQ(LastAsked(ModalKind::MessageBox)->text, fw::OutOfRangeMessage(1000, 1000000));
        return IDCANCEL;
    });
    EXPECT_EQ(Doc()->LOG_MaxSize, 2000000);
}

}  // namespace
