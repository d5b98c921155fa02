// The main frame: size and caption, bars, command routing, closing, the log and
// the manual, and Brennick.ini after the first close.

#include <iterator>
#include <utility>

#include <QAction>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include "res/Resources.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/framework/CStatusBar.h"
#include "ui/framework/MessageBox.h"

using fw::ModalSeam;

namespace {

const char* const kCloseQuestion = "バックアップ設定が変更されています。\n変更を保存せずに終了してもよろしいですか？";

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class FrameTest : public uitest::UiTest {};

// Integer halves: 1025 / 2 gives 512 and 769 / 2 gives 384. InitialSize is static, so no frame is
// needed.
TEST(FrameSize, HalfTheDesktopRoundedDown) {
    EXPECT_EQ(CMainFrame::InitialSize(QSize(1280, 1024)), QSize(640, 512));
    EXPECT_EQ(CMainFrame::InitialSize(QSize(1025, 769)), QSize(512, 384));
}

TEST_F(FrameTest, OpensAtHalfTheScreenWithTheUntitledCaption) {
    Start();
    // The size is read from the running platform, so the test holds for any screen.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(frame->size(), CMainFrame::InitialSize(screen));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("無題 - Brennick for Windows"));
    EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
    EXPECT_FALSE(frame->windowIcon().isNull());
}

TEST_F(FrameTest, TheCaptionShowsTheDocumentTitleAsItIs) {
    Start();
    Doc()->title = "/home/me/[*]daily.Brennick";
    frame->OnUpdateFrameTitle();
    // Qt takes "[*]" in a window title as the place of its modified mark and removes it from what
    // is shown. windowTitle() would return the text as it was set, so the title is read from the
    // native window, which exists only once the frame has been created.
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("/home/me/[*]daily.Brennick - Brennick for Windows"));
}

TEST_F(FrameTest, ToolbarHasSixButtonsWithoutTooltipsThatPromptInTheStatusBar) {
    Start();
    QToolBar* bar = frame->ToolBar();
    EXPECT_TRUE(bar->isMovable());
    EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    std::vector<int> ids;
    // A separator is listed as 0, so one comparison checks the ids, their order and where the gap
    // lies.
    for (QAction* action : bar->actions()) ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(ids, (std::vector<int>{ID_SETTINGS_OPEN, ID_SETTINGS_SAVE, ID_OPTIONS, 0, ID_RUN_CHECKED, ID_RUN_ALL,
                                     ID_MANUAL}));

    // Index 5 counts the separator at index 3, which makes this ID_RUN_ALL.
    QAction* run = bar->actions()[5];
    QWidget* button = bar->widgetForAction(run);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(qobject_cast<QToolButton*>(button)->iconSize(), QSize(16, 15));
    // Sent straight to the button, in place of waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible());

    // Hovering sends the prompt; leaving brings back the idle text.
    run->showStatusText(button);
    EXPECT_EQ(frame->MessageText(), "すべてのディレクトリのバックアップを実行します");
    // An empty tip is how Qt says that the pointer has left. The event climbs from the button
    // through its parents until the frame takes it.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
}

TEST_F(FrameTest, StatusBarHasFivePanesAndTheViewMenuTogglesTheBars) {
    Start();
    fw::CStatusBar* bar = frame->StatusBar();
    // Must stop the test on failure, since the loop below asks for panes 0 to 4.
    ASSERT_EQ(bar->PaneCount(), 5);
    const int ids[] = {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->PaneId(i), ids[i]);

    // The toolbar is switched through its menu item and the status bar through the bare command.
    // Both ways have to change the bar and the tick together.
    QAction* toolbarItem = frame->MenuAction(ID_VIEW_TOOLBAR);
    ASSERT_NE(toolbarItem, nullptr);
    EXPECT_TRUE(toolbarItem->isChecked());
    toolbarItem->trigger();
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(toolbarItem->isChecked());
    frame->OnCmdMsg(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(frame->MenuAction(ID_VIEW_STATUS_BAR)->isChecked());
    // The same command again brings the bar back, so it toggles and does not merely hide.
    frame->OnCmdMsg(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(FrameTest, MenuBarCarriesEveryItemWithItsPrompt) {
    Start();
    const QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 5);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    EXPECT_EQ(menus[4]->text(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    int commands = 0;
    for (QAction* top : menus)
        for (QAction* item : top->menu()->actions())
            if (!item->isSeparator()) {
                ++commands;
                EXPECT_TRUE(item->isEnabled());
                EXPECT_FALSE(item->statusTip().isEmpty()) << item->text().toStdString();
                // A command's string may hold a tooltip after "\n"; only the part before it
                // belongs in the status bar.
                EXPECT_FALSE(item->statusTip().contains(QLatin1Char('\n')));
            }
    // Seven under the first menu, six under the second, three under the third and two under each
    // of the last two: 7 + 6 + 3 + 2 + 2 = 20. A new menu command changes this number and the
    // table in the next test.
    EXPECT_EQ(commands, 20);
    EXPECT_EQ(frame->MenuAction(ID_APP_ABOUT)->statusTip(),
              QStringLiteral("ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示します"));
}

// The menu bar as the user sees it: every text with its mnemonic, every command id,
// the separators, and each command's string (prompt, then tooltip after "\n").
TEST_F(FrameTest, MenusAndTheirStringsAreExactlyTheProgramsOwn) {
    // string is the whole resource text, tooltip included. The table gives nearly every id as a
    // plain number, so a constant that changes its value is noticed, which a table of names would
    // not show.
    struct Item {
        int id;  // 0: separator
        const char* text;
        const char* string;
    };
    struct Top {
        const char* text;
        std::vector<Item> items;
    };
    const Top expected[] = {
        {"ﾌｧｲﾙ(&F)",
         {{32781, "設定を開く(&O)...", "バックアップ設定を開きます"},
          {32782, "設定を上書き保存(&S)...", "バックアップ設定を上書き保存します"},
          {32792, "設定を名前を付けて保存(&A)...", "バックアップ設定を名前を付けて保存します"},
          {0, "", ""},
          {32777, "選択項目のみﾊﾞｯｸｱｯﾌﾟを実行(&C)", "チェックボックスが選択されているディレクトリのバックアップを実行します"},
          {32789, "すべてのﾊﾞｯｸｱｯﾌﾟを実行(&E)", "すべてのディレクトリのバックアップを実行します"},
          {0, "", ""},
          {32790, "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞを開く(&L)...", "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞを表示します"},
          {0, "", ""},
          {57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝを終了します\n終了"}}},
        {"編集(&E)",
         {{32773, "追加(&A)...", "バックアップ対象ディレクトリを追加します"},
          {32771, "削除(&D)", "バックアップ対象ディレクトリを削除します"},
          {32794, "コピー作成(&C)...", "バックアップ対象ディレクトリのコピーを作成します"},
          {0, "", ""},
          {32774, "詳細設定(&E)...", "バックアップ対象ディレクトリを編集します"},
          {0, "", ""},
          {32796, "上へ移動", "バックアップ対象ディレクトリの順序を上へ移動します"},
          {32797, "下へ移動", "バックアップ対象ディレクトリの順序を下へ移動します"}}},
        {"表示(&V)",
         {{59392, "ﾂｰﾙ ﾊﾞｰ(&T)", "ﾂｰﾙ ﾊﾞｰの 表示/非表示を変更します\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
          {59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示を変更します\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
          {0, "", ""},
          {ID_VIEW_LOG, "ﾛｸﾞの表示(&L)", "ﾊﾞｯｸｱｯﾌﾟﾛｸﾞをこのﾌﾟﾛｸﾞﾗﾑで表示します"}}},
        {"ﾂｰﾙ(&T)",
         {{32772, "ｵﾌﾟｼｮﾝ(&O)...", "ｵﾌﾟｼｮﾝを変更します"},
          {32820, "ｽｹｼﾞｭｰﾙ設定(&S)...", "自動ﾊﾞｯｸｱｯﾌﾟのｽｹｼﾞｭｰﾙとﾀｽｸﾄﾚｲへの常駐を設定します"}}},
        {"ﾍﾙﾌﾟ(&H)",
         {{32793, "ﾍﾙﾌﾟ(&H)...", "Brennickの操作マニュアルを表示します"},
          {0, "", ""},
          {57664, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示します\nﾊﾞｰｼﾞｮﾝ情報"}}},
    };
    Start();
    const QList<QAction*> menus = frame->menuBar()->actions();
    // The loop uses one index for both lists, so a differing length has to end the test here and
    // again for each menu's items.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(std::size(expected)));
    for (size_t m = 0; m < std::size(expected); ++m) {
        EXPECT_EQ(menus[m]->text().toStdString(), expected[m].text);
        const QList<QAction*> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].items.size())) << expected[m].text;
        for (size_t i = 0; i < expected[m].items.size(); ++i) {
            const Item& want = expected[m].items[i];
            QAction* got = items[i];
            if (want.id == 0) {
                EXPECT_TRUE(got->isSeparator()) << expected[m].text << " item " << i;
                // A separator has no id, text or prompt to compare.
                continue;
            }
            EXPECT_EQ(got->data().toInt(), want.id) << want.text;
            EXPECT_EQ(got->text().toStdString(), want.text);
            EXPECT_EQ(res::String(want.id), want.string) << want.id;
            const std::string prompt(want.string);
            // Without a "\n", find returns npos and substr keeps the whole string. For 57665 the
            // tooltip "終了" is cut off.
            EXPECT_EQ(got->statusTip().toStdString(), prompt.substr(0, prompt.find('\n'))) << want.id;
            EXPECT_TRUE(got->isEnabled()) << want.id;
        }
    }

    // The context menu of the list: its own short texts, the same commands.
    const res::Menu* popup = res::FindMenu(IDR_LIST_POPUP);
    ASSERT_NE(popup, nullptr);
    // The popup resource has a single top item, "Menu", and the commands lie one level below it.
    ASSERT_EQ(popup->items.size(), 1u);
    EXPECT_EQ(popup->items[0].text, "Menu");
    const std::vector<std::pair<int, std::string>> popupItems{
        {32773, "追加"}, {32771, "削除"}, {32794, "コピー作成"}, {0, ""},
        {32774, "詳細設定"}, {0, ""}, {32796, "上へ移動"}, {32797, "下へ移動"}};
    std::vector<std::pair<int, std::string>> popupGot;
    for (const res::MenuItem& item : popup->items[0].items) popupGot.emplace_back(item.id, item.text);
    EXPECT_EQ(popupGot, popupItems);

    // The other strings the program loads by number.
    EXPECT_EQ(res::String(IDR_MAINFRAME), "Brennick for Windows\n\nBrennick\n\n\nBrennick.Document\nBrennick Document");
    EXPECT_EQ(res::String(57344), "Brennick");
    // The idle text that MessageText returns in the tests above.
    EXPECT_EQ(res::String(57345), "ﾚﾃﾞｨ");
    EXPECT_EQ(res::String(IDP_OLE_INIT_FAILED),
              "OLE の初期化に失敗しました。 OLE ﾗｲﾌﾞﾗﾘのﾊﾞｰｼﾞｮﾝが正しいことを確認してください。");
    const std::pair<int, const char*> indicators[] = {{59142, "ｶﾅ"}, {59137, "CAP"}, {59138, "NUM"}, {59139, "SCRL"}};
    for (const auto& [id, text] : indicators) EXPECT_EQ(res::String(id), text) << id;
}

namespace {
class App : public fw::CWinApp {
public:
    // hits belongs to the caller and must outlive the object, because the command writes through
    // the pointer each time it runs.
    explicit App(int* hits) { MapCommand(ID_APP_ABOUT, [hits]() { ++*hits; }); }
};
}  // namespace

TEST_F(FrameTest, CommandsGoToTheViewThenTheFrameThenTheApplication) {
    int appHits = 0;
    // The test never hands app to the frame, so making the object has to be enough for the frame
    // to find it.
    App app(&appHits);
    Start();
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));  // the view's
    EXPECT_TRUE(frame->OnCmdMsg(ID_RUN_ALL));    // the frame's
    EXPECT_TRUE(frame->OnCmdMsg(ID_APP_ABOUT));  // the application's
    // The count below shows that the command really ran in the application; a return of true alone
    // could have come from the view or the frame.
    EXPECT_EQ(appHits, 1);
    // Mapped by none of the three, so the search ends with false.
    EXPECT_FALSE(frame->OnCmdMsg(4242));
}

TEST_F(FrameTest, ClosingWithoutChangesAsksNothingAndWritesBrennickIni) {
    // If the file were already there, finding it after the close would prove nothing about a first
    // start.
    ASSERT_FALSE(uitest::Exists(iniPath));
    Start();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(ModalSeam::Requests().empty());
    // The list below names the three sections and eleven of the sixteen settings.
    const std::string ini = uitest::ReadFile(iniPath);
    // A first start writes all sixteen settings with their defaults.
    for (const char* line : {"[BASE]", "DefSetRead=0", "DefSetFile=", "TaskTray=0", "[LOG]", "Enabled=0", "Path=",
                             "MaxSize=1000", "[TASK]", "AutoStart=0", "Sun=0", "Sat=0", "OnlySelectedItemBackup=0",
                             "StartTime=0"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
}

TEST_F(FrameTest, ClosingWithUnsavedChangesAsksAndCancelKeepsEverything) {
    Start();
    AddEntry("/a", "/b");
    // Set by hand, so the question does not depend on what adding an entry does to the flag.
    View()->listModified = 1;
    // A changed setting serves as a marker: it must not reach the disk while the close is
    // cancelled, and must be in Brennick.ini after OK.
    Doc()->LOG_Path = "/var/log/brennick.log";

    ModalSeam::PushResult(IDCANCEL);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    // A reference into the seam's list, so all its uses come before the next request is made.
    const fw::ModalRequest& asked = ModalSeam::Requests()[0];
    EXPECT_EQ(asked.text, kCloseQuestion);
    EXPECT_EQ(asked.caption, "Brennick");
    EXPECT_EQ(asked.style, fw::MB_OKCANCEL | fw::MB_ICONQUESTION);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(View()->GetItemCount(), 1);
    EXPECT_FALSE(uitest::Exists(iniPath));

    // Exit from the File menu asks the same; OK ends without saving the entries.
    ModalSeam::PushResult(IDOK);
    frame->OnCmdMsg(ID_APP_EXIT);
    ASSERT_EQ(ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(ModalSeam::Requests()[1].text, kCloseQuestion);
    EXPECT_FALSE(frame->isVisible());
    // The document goes with the closed frame, so Doc() must not be used from here on.
    EXPECT_EQ(frame->GetActiveDocument(), nullptr);
    const std::string ini = uitest::ReadFile(iniPath);
    EXPECT_NE(ini.find("Path=/var/log/brennick.log"), std::string::npos);
    // Only the settings are written. The entries, which would bring a "BkupDir" line, are lost, as
    // the question warned.
    EXPECT_EQ(ini.find("BkupDir"), std::string::npos);
}

TEST_F(FrameTest, OpenLogReportsItsTwoFailuresAndOtherwiseOpensThePath) {
    // A frame without a view.
    CMainFrame bare(std::make_unique<CBrennickDoc>(iniPath));
    // Called directly, since this frame was never started. The view is needed to reach the log
    // settings, so its absence is reported first.
    bare.OnOpenLog();
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].text, "ビューの取得に失敗しました。");
    EXPECT_EQ(ModalSeam::Requests()[0].style, fw::MB_OK | fw::MB_ICONSTOP);

    Start();
    // Logging is on and the path is empty, which leaves the path as the only reason for the
    // message.
    Doc()->LOG_Enabled = 1;
    frame->OnCmdMsg(ID_OPEN_LOG);
    ASSERT_EQ(ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(ModalSeam::Requests()[1].text, "ログ出力パスが指定されていません。");
    EXPECT_EQ(ModalSeam::Requests()[1].owner, frame.data());
    EXPECT_TRUE(opened.empty());

    // Logging off does not matter once a path is set.
    Doc()->LOG_Enabled = 0;
    Doc()->LOG_Path = Path("backup.log");
    frame->OnCmdMsg(ID_OPEN_LOG);
    // Still two: the count from before, so no third message came up.
    EXPECT_EQ(ModalSeam::Requests().size(), 2u);
    // Nothing here creates backup.log. The path is passed on as it stands.
    EXPECT_EQ(opened, std::vector<std::string>{Path("backup.log")});
}

TEST_F(FrameTest, HelpOpensTheManualBesideTheProgram) {
    Start();
    frame->OnCmdMsg(ID_MANUAL);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], frame->exeDir + "/Brennick Manual.txt");
    // Ties exeDir to the folder of the running executable; otherwise the line above would hold for
    // any value of it.
    EXPECT_EQ(frame->exeDir, QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(ModalSeam::Requests().empty());
}

}  // namespace
