// The schedule command and its dialog, worked by keyboard: the TASK settings
// and BASE/TaskTray in and out, the saved file the schedule needs, the calls
// that install or remove it (recorded), the values of a file from the original
// platform kept byte for byte, and the tray icon with close-to-tray.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>

#include "platform/ScheduleInstaller.h"
#include "res/ResourceIds.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/ScheduleDlg.h"
#include "ui/framework/DataExchange.h"
#include "ui/frame/ResidentIcon.h"

using fw::ModalAnswer;
using fw::ModalKind;
using fw::ModalSeam;

namespace {

// Works the schedule command through its dialog and the tray icon through its menu, with the
// system replaced by hooks. SetUp directs the unit files to a folder of the test and gives the
// schedule's program calls to a recorder with fixed replies, so an installation is judged by the
// calls and the files it wrote. RunSchedule queues a function and then sends the command; the
// function runs while the dialog is open, and ends it by a key or by the button id it returns. The
// tray counts as absent unless a test switches it on before Start.
class ScheduleTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        unitDir = Path("units");
        platform::testhooks::SetScheduleUnitDir(unitDir);
        platform::testhooks::SetScheduleRunner(
            [this](const std::vector<std::string>& argv, const std::string& input) {
                std::string call;
                // The arguments are joined with spaces to give one readable line per call, in the
                // order of the calls.
                for (const std::string& a : argv) call += (call.empty() ? "" : " ") + a;
                calls.push_back(call);
                // The query for the systemd version gets a plausible number on standard output, so
                // the code goes on with systemd timers.
                if (argv[0] == "systemctl" && call.find("show") != std::string::npos)
                    return platform::ProgramResult{0, "252\n", ""};
                // This is how crontab answers a user without a table: exit status 1 and a message,
                // which must be taken as an empty table and not as an error.
                if (call == "crontab -l") return platform::ProgramResult{1, "", "no crontab for root\n"};
                (void)input;
                return platform::ProgramResult{0, "", ""};
            });
        // 0 means no tray and 1 means there is one, whatever the desktop running the test offers.
        // TearDown sets -1 again.
        testhooks::SetTrayAvailable(0);
    }
    void TearDown() override {
        // The base goes first, while the hooks are still in place, so calls made as the window
        // closes would still reach the recorder.
        UiTest::TearDown();
        // The runner refers to this fixture, so it has to be removed before the fixture is
        // destroyed.
        platform::testhooks::SetScheduleRunner({});
        platform::testhooks::SetScheduleUnitDir(std::string());
        testhooks::SetTrayAvailable(-1);
    }

    // Runs the schedule command with the dialog worked by act.
    void RunSchedule(std::function<int(ScheduleDlg&)> act) {
        // The cast is unchecked: the next modal window after the command has to be the schedule
        // dialog. If act has already ended the dialog by a key, its return value no longer
        // matters.
        ModalSeam::Push(ModalAnswer{0, {}, [act](QWidget* w) { return act(*static_cast<ScheduleDlg*>(w)); }});
        frame->OnCmdMsg(ID_SCHEDULE);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const fw::ModalRequest& r : ModalSeam::Requests())
            if (r.kind == ModalKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
    static std::string LabelText(ScheduleDlg& d, int id) { return d.Item<QLabel>(id)->text().toStdString(); }
    std::string SavedSettingsFile() {
        // The space and the Japanese letters are deliberate: the path has to survive the quoting
        // in the service file.
        const std::string file = Path("My Backups/設定 1.Brennick");
        uitest::WriteFile(file, uitest::Section(1, "/src", "/dst", 1));
        return file;
    }

    std::string unitDir;
    std::vector<std::string> calls;
};

TEST_F(ScheduleTest, KeyboardSetsTheScheduleAndOkInstallsItAtOnce) {
    Start();
    const std::string file = SavedSettingsFile();
    // Set before the command, because the dialog takes the file to schedule from the document.
    Doc()->currentSettingsFile = file;
    RunSchedule([&](ScheduleDlg& d) {
        d.show();
        QApplication::setActiveWindow(&d);  // a window manager would; offscreen keeps the frame active
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(d.windowTitle().toStdString(), "ｽｹｼﾞｭｰﾙ設定 - Brennick for Windows");
        QWidget* autoStart = d.GetDlgItem(IDC_SCHED_AUTOSTART);
        EXPECT_EQ(QApplication::focusWidget(), autoStart) << "the first control has the focus";
        EXPECT_FALSE(d.GetDlgItem(IDC_SCHED_HOUR)->isEnabled());
        EXPECT_EQ(LabelText(d, IDC_SCHED_STATE), "登録状況: 登録されていません");
        EXPECT_EQ(d.Item<QLineEdit>(IDC_SCHED_FILE)->text().toStdString(), file);
        // Looks up the focused widget at each press, as a real keyboard would, so a wrong tab
        // order sends the next key to the wrong control and the checks notice.
        auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
        };
        key(Qt::Key_Space);  // ticks, and the schedule's controls follow
        EXPECT_TRUE(d.GetDlgItem(IDC_SCHED_HOUR)->isEnabled());
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_HOUR));
        // Selects the old text so that the typed digits replace it instead of being added to it.
        key(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("23"));
        key(Qt::Key_Tab);
        key(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("59"));
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_SUN));
        key(Qt::Key_Space);
        // Six steps lead from Sunday to Saturday, so this also checks that the days follow one
        // another in the tab order.
        for (int i = 0; i < 6; ++i) key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_SAT));
        key(Qt::Key_Space);
        key(Qt::Key_Tab);  // into the pair of choices, at the one chosen
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_ALL));
        key(Qt::Key_Left);  // the arrow moves the choice
        EXPECT_TRUE(d.Item<QRadioButton>(IDC_SCHED_ONLYSELECTED)->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_ONLYSELECTED));
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_SCHED_TASKTRAY));
        key(Qt::Key_Space);
        key(Qt::Key_Return);  // the default button
        EXPECT_TRUE(d.Ended());
        return IDCANCEL;  // not reached
    });
    CBrennickDoc* doc = Doc();
    EXPECT_EQ(doc->TASK_AutoStart, 1);
    // 82800 + 3540 = 86340 seconds after midnight, the number found in the settings file below.
    EXPECT_EQ(doc->TASK_StartTime, 23 * 3600 + 59 * 60);
    EXPECT_EQ(std::vector<int>({doc->TASK_Sun, doc->TASK_Mon, doc->TASK_Tue, doc->TASK_Wed, doc->TASK_Thu,
                                doc->TASK_Fri, doc->TASK_Sat}),
              std::vector<int>({1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(doc->TASK_OnlySelectedItemBackup, 1);
    EXPECT_EQ(doc->BASE_TaskTray, 1);
    EXPECT_EQ(frame->Resident(), nullptr) << "no tray on this desktop: nothing changes";

    // Written at once, so that the file and the timer agree.
    const std::string ini = uitest::ReadFile(iniPath);
    EXPECT_NE(ini.find("[TASK]\r\nAutoStart=1\r\nSun=1\r\nMon=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("StartTime=86340\r\n"), std::string::npos);
    // The first crontab call comes from the dialog asking what is installed. After the version
    // query, the reload has to precede enable so that systemd knows the new files, and the restart
    // makes a timer that is already running take up the new time.
    EXPECT_EQ(calls, (std::vector<std::string>{"crontab -l", "systemctl --user show --property=Version --value",
                                               "systemctl --user daemon-reload",
                                               "systemctl --user enable brennick-backup.timer",
                                               "systemctl --user restart brennick-backup.timer", "crontab -l"}));
    const std::string timer = uitest::ReadFile(unitDir + "/brennick-backup.timer");
    EXPECT_NE(timer.find("\nOnCalendar=Sun,Sat *-*-* 23:59:00\n"), std::string::npos) << timer;
    const std::string service = uitest::ReadFile(unitDir + "/brennick-backup.service");
    // The whole path sits inside one pair of quotes, so the space in it does not split the
    // argument.
    EXPECT_NE(service.find("\" \"--run-checked\" \"" + file + "\"\n"), std::string::npos) << service;
    EXPECT_TRUE(Messages().empty());

    // Shown again: what is installed, and when it runs next.
    calls.clear();
    RunSchedule([&](ScheduleDlg& d) {
        EXPECT_EQ(LabelText(d, IDC_SCHED_STATE), "登録状況: systemd ﾕｰｻﾞｰ ﾀｲﾏｰ (Sun,Sat *-*-* 23:59:00)");
        EXPECT_NE(LabelText(d, IDC_SCHED_NEXT).find("23:59"), std::string::npos) << LabelText(d, IDC_SCHED_NEXT);
        EXPECT_EQ(d.Item<QLineEdit>(IDC_SCHED_HOUR)->text(), QStringLiteral("23"));
        // Unticked, OK takes ours away.
        d.Item<QCheckBox>(IDC_SCHED_AUTOSTART)->click();
        return IDOK;
    });
    EXPECT_EQ(Doc()->TASK_AutoStart, 0);
    EXPECT_EQ(Doc()->TASK_Sun, 1) << "the days stay as chosen";
    EXPECT_FALSE(uitest::Exists(unitDir + "/brennick-backup.timer"));
    // Searched for rather than compared as a full list, since just this call matters here; --now
    // also stops the running timer.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "systemctl --user disable --now brennick-backup.timer"),
              calls.end());
}

TEST_F(ScheduleTest, EscapeCancelsAndChangesNothing) {
    Start();
    Doc()->currentSettingsFile = SavedSettingsFile();
    RunSchedule([&](ScheduleDlg& d) {
        d.show();
        QApplication::setActiveWindow(&d);  // a window manager would; offscreen keeps the frame active
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Ticks the first box, so there is a change for Escape to throw away.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(d.Ended());
        return IDOK;  // not reached
    });
    EXPECT_EQ(Doc()->TASK_AutoStart, 0);
    // OK writes the settings at once, so a missing file shows that Escape took no part of that
    // path.
    EXPECT_FALSE(uitest::Exists(iniPath)) << "nothing written";
    EXPECT_EQ(calls, std::vector<std::string>{"crontab -l"}) << "only asked what is installed";
}

// Tries OK three times with one fault each: no file named, a named file that does not exist, and
// an hour out of range. The dialog has to stay open each time.
TEST_F(ScheduleTest, TheScheduleNeedsASavedFileAndATimeOfDay) {
    Start();
    RunSchedule([&](ScheduleDlg& d) {
        EXPECT_EQ(LabelText(d, IDC_SCHED_FILENOTE),
                  "ﾊﾞｯｸｱｯﾌﾟ設定が保存されていません。ｽｹｼﾞｭｰﾙを設定する前に保存してください。");
        d.Item<QCheckBox>(IDC_SCHED_AUTOSTART)->click();
        // Addresses a day by its distance from Sunday, which relies on the ids of the day boxes
        // being consecutive.
        d.Item<QCheckBox>(IDC_SCHED_SUN + 3)->click();
        d.OnCmdMsg(IDOK);
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(Messages(), std::vector<std::string>{"ｽｹｼﾞｭｰﾙで実行するﾊﾞｯｸｱｯﾌﾟ設定ﾌｧｲﾙがありません。\n"
                                                       "先にﾊﾞｯｸｱｯﾌﾟ設定を保存してください。"});
        d.settingsFile = Path("gone.Brennick");  // named, but not on disk
        d.OnCmdMsg(IDOK);
        EXPECT_FALSE(d.Ended());
        d.settingsFile = SavedSettingsFile();
        // One above the upper limit of 23.
        d.Item<QLineEdit>(IDC_SCHED_HOUR)->setText(QStringLiteral("24"));
        d.OnCmdMsg(IDOK);
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(Messages().back(), fw::OutOfRangeMessage(0, 23));
        // The focus goes to the field at fault, so the user can correct it right away.
        EXPECT_EQ(d.focusWidget(), d.GetDlgItem(IDC_SCHED_HOUR));
        return IDCANCEL;
    });
    EXPECT_EQ(Doc()->TASK_AutoStart, 0);
    // Unsaved changes: said, and the schedule runs what is saved.
    Doc()->currentSettingsFile = SavedSettingsFile();
    View()->listModified = 1;
    RunSchedule([&](ScheduleDlg& d) {
        EXPECT_EQ(LabelText(d, IDC_SCHED_FILENOTE),
                  "ﾊﾞｯｸｱｯﾌﾟ設定の変更が保存されていません。ｽｹｼﾞｭｰﾙは保存されている内容で実行されます。");
        return IDCANCEL;
    });
    // Reset so that closing the window at the end of the test does not ask about unsaved changes.
    View()->listModified = 0;
}

TEST_F(ScheduleTest, AFileFromTheOriginalPlatformKeepsItsTaskValuesAndInstallsNothingUnasked) {
    // As the original program writes it: code page 932, CR LF, every key in its order.
    const std::string original =
        "[BASE]\r\nDefSetRead=0\r\nDefSetFile=\r\nTaskTray=1\r\n"
        "[LOG]\r\nEnabled=1\r\nPath=C:\\\x83\x8D\x83\x4F\\backup.log\r\nMaxSize=5000\r\n"
        "[TASK]\r\nAutoStart=1\r\nSun=0\r\nMon=1\r\nTue=0\r\nWed=0\r\nThu=1\r\nFri=0\r\nSat=0\r\n"
        "OnlySelectedItemBackup=1\r\nStartTime=3723\r\n";
    // Has to be on disk before Start, which reads the settings into the document.
    uitest::WriteFile(iniPath, original);
    Start();
    Doc()->currentSettingsFile = SavedSettingsFile();
    EXPECT_EQ(Doc()->TASK_StartTime, 3723);

    ModalSeam::PushResult(IDOK);  // the options sheet, confirmed as it is
    // Confirming the options must not touch the schedule values either; the byte comparison
    // further down would show it.
    View()->DoCommand(ID_OPTIONS);
    RunSchedule([&](ScheduleDlg& d) {
        EXPECT_EQ(LabelText(d, IDC_SCHED_FILENOTE),
                  "設定ではｽｹｼﾞｭｰﾙが有効ですが、まだ登録されていません。OK で登録します。");
        EXPECT_EQ(d.Item<QLineEdit>(IDC_SCHED_HOUR)->text(), QStringLiteral("1"));
        EXPECT_EQ(d.Item<QLineEdit>(IDC_SCHED_MINUTE)->text(), QStringLiteral("2"));
        EXPECT_TRUE(d.Item<QCheckBox>(IDC_SCHED_TASKTRAY)->isChecked());
        return IDCANCEL;
    });
    EXPECT_EQ(calls, std::vector<std::string>{"crontab -l"}) << "nothing installed until the user says OK";
    delete frame.data();  // the end of the program writes the settings
    // Byte for byte: the order of the keys, the line ends and the path's code page 932 bytes all
    // have to come back as they were.
    EXPECT_EQ(uitest::ReadFile(iniPath), original);

    // Confirmed in the dialog: installed, its seconds kept.
    Start();
    Doc()->currentSettingsFile = SavedSettingsFile();
    RunSchedule([](ScheduleDlg&) { return IDOK; });
    // 3723 is 1 * 3600 + 2 * 60 + 3. The dialog shows 1 and 2 but has no field for the 3 seconds,
    // so OK must carry them over from the old value; the timer then says 01:02:03.
    EXPECT_EQ(Doc()->TASK_StartTime, 3723);
    EXPECT_NE(uitest::ReadFile(unitDir + "/brennick-backup.timer").find("OnCalendar=Mon,Thu *-*-* 01:02:03\n"),
              std::string::npos);
}

TEST_F(ScheduleTest, TrayIconHidesTheWindowOnCloseAndItsMenuEndsTheProgram) {
    testhooks::SetTrayAvailable(1);
    uitest::WriteFile(iniPath, "[BASE]\r\nTaskTray=1\r\n");
    Start();
    ResidentIcon* icon = frame->Resident();
    ASSERT_NE(icon, nullptr);
    std::vector<std::string> items;
    // Separators come along as actions with an empty text, at positions 1 and 4. That makes index
    // 0 show or hide and index 5 exit, the two used below.
    for (QAction* a : icon->Menu()->actions()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"ｳｨﾝﾄﾞｳの表示/非表示(&W)", "", "選択項目のみﾊﾞｯｸｱｯﾌﾟを実行(&C)",
                                               "すべてのﾊﾞｯｸｱｯﾌﾟを実行(&E)", "", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}));

    frame->close();  // the close box
    EXPECT_FALSE(frame.isNull());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_NE(Doc(), nullptr) << "the program goes on";
    icon->Menu()->actions()[0]->trigger();
    EXPECT_TRUE(frame->isVisible());

    // A run's text is the tooltip; the idle text gives the plain one back.
    frame->SetMessageText("ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /src");
    // The tooltip is looked at after pending events have run, so it need not change within
    // SetMessageText itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->ToolTip(), "Brennick - ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /src");
    frame->SetMessageText("ﾚﾃﾞｨ");
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->ToolTip(), "Brennick");

    // Exit asks the close question; Cancel keeps everything.
    View()->listModified = 1;
    // Exit from the menu goes through the same question as an ordinary close with unsaved changes,
    // so Cancel has to leave the window as it was.
    ModalSeam::PushResult(IDCANCEL);
    icon->Menu()->actions()[5]->trigger();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(Messages().back(), "バックアップ設定が変更されています。\n変更を保存せずに終了してもよろしいですか？");
    EXPECT_TRUE(frame->isVisible());
    // After a cancelled exit the close box must be back to hiding; a leftover exit state would end
    // the program here.
    frame->close();  // the close box still only hides
    EXPECT_TRUE(frame->isHidden());
    ModalSeam::PushResult(IDOK);
    icon->Menu()->actions()[5]->trigger();
    // The frame may be deleted by a posted request, so that is delivered before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull()) << "exit ends the program";
    // While the icon is resident a hidden window must not end the program; once the exit is done,
    // Qt's default has to hold again.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

TEST_F(ScheduleTest, TurningTheTrayOffBringsAHiddenWindowBack) {
    testhooks::SetTrayAvailable(1);
    Start();
    // A tray is available, but the setting is off, so no icon is made.
    EXPECT_EQ(frame->Resident(), nullptr);
    Doc()->BASE_TaskTray = 1;
    // Changing the setting does nothing by itself; this call brings the icon in line with it, in
    // both directions.
    frame->UpdateResidentIcon();
    ASSERT_NE(frame->Resident(), nullptr);
    frame->close();
    EXPECT_TRUE(frame->isHidden());
    Doc()->BASE_TaskTray = 0;
    // The window is hidden at this point and the icon was the way back to it, so removing the icon
    // has to show the window again.
    frame->UpdateResidentIcon();
    EXPECT_EQ(frame->Resident(), nullptr);
    EXPECT_TRUE(frame->isVisible());
}

}  // namespace
