// The main frame: size and caption, bars, command routing, closing, the log and
// the manual, and Brennick.ini after the first close.

#include <QAction>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "res/Resources.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/framework/CStatusBar.h"
#include "ui/framework/MessageBox.h"

using fw::ModalSeam;

namespace {

const char* const kCloseQuestion = "バックアップ設定が変更されています。\n変更を保存せずに終了してもよろしいですか？";

class FrameTest : public uitest::UiTest {};

TEST(FrameSize, HalfTheDesktopRoundedDown) {
    EXPECT_EQ(CMainFrame::InitialSize(QSize(1280, 1024)), QSize(640, 512));
    EXPECT_EQ(CMainFrame::InitialSize(QSize(1025, 769)), QSize(512, 384));
}

TEST_F(FrameTest, OpensAtHalfTheScreenWithTheUntitledCaption) {
    Start();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(frame->size(), CMainFrame::InitialSize(screen));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("無題 - Brennick for Windows"));
    EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
    EXPECT_FALSE(frame->windowIcon().isNull());
}

TEST_F(FrameTest, ToolbarHasSixButtonsWithoutTooltipsThatPromptInTheStatusBar) {
    Start();
    QToolBar* bar = frame->ToolBar();
    EXPECT_TRUE(bar->isMovable());
    EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    std::vector<int> ids;
    for (QAction* action : bar->actions()) ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(ids, (std::vector<int>{ID_SETTINGS_OPEN, ID_SETTINGS_SAVE, ID_OPTIONS, 0, ID_RUN_CHECKED, ID_RUN_ALL,
                                     ID_MANUAL}));

    QAction* run = bar->actions()[5];
    QWidget* button = bar->widgetForAction(run);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(qobject_cast<QToolButton*>(button)->iconSize(), QSize(16, 15));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible());

    // Hovering sends the prompt; leaving brings back the idle text.
    run->showStatusText(button);
    EXPECT_EQ(frame->MessageText(), "すべてのディレクトリのバックアップを実行します");
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
}

TEST_F(FrameTest, StatusBarHasFivePanesAndTheViewMenuTogglesTheBars) {
    Start();
    fw::CStatusBar* bar = frame->StatusBar();
    ASSERT_EQ(bar->PaneCount(), 5);
    const int ids[] = {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->PaneId(i), ids[i]);

    QAction* toolbarItem = frame->MenuAction(ID_VIEW_TOOLBAR);
    ASSERT_NE(toolbarItem, nullptr);
    EXPECT_TRUE(toolbarItem->isChecked());
    toolbarItem->trigger();
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(toolbarItem->isChecked());
    frame->OnCmdMsg(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(frame->MenuAction(ID_VIEW_STATUS_BAR)->isChecked());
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
                EXPECT_FALSE(item->statusTip().contains(QLatin1Char('\n')));
            }
    EXPECT_EQ(commands, 18);
    EXPECT_EQ(frame->MenuAction(ID_APP_ABOUT)->statusTip(),
              QStringLiteral("ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示します"));
}

namespace {
class App : public fw::CWinApp {
public:
    explicit App(int* hits) { MapCommand(ID_APP_ABOUT, [hits]() { ++*hits; }); }
};
}  // namespace

TEST_F(FrameTest, CommandsGoToTheViewThenTheFrameThenTheApplication) {
    int appHits = 0;
    App app(&appHits);
    Start();
    EXPECT_TRUE(frame->OnCmdMsg(ID_ENTRY_ADD));  // the view's
    EXPECT_TRUE(frame->OnCmdMsg(ID_RUN_ALL));    // the frame's
    EXPECT_TRUE(frame->OnCmdMsg(ID_APP_ABOUT));  // the application's
    EXPECT_EQ(appHits, 1);
    EXPECT_FALSE(frame->OnCmdMsg(4242));
}

TEST_F(FrameTest, ClosingWithoutChangesAsksNothingAndWritesBrennickIni) {
    ASSERT_FALSE(uitest::Exists(iniPath));
    Start();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(ModalSeam::Requests().empty());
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
    View()->listModified = 1;
    Doc()->LOG_Path = "/var/log/brennick.log";

    ModalSeam::PushResult(IDCANCEL);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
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
    EXPECT_EQ(frame->GetActiveDocument(), nullptr);
    const std::string ini = uitest::ReadFile(iniPath);
    EXPECT_NE(ini.find("Path=/var/log/brennick.log"), std::string::npos);
    EXPECT_EQ(ini.find("BkupDir"), std::string::npos);
}

TEST_F(FrameTest, OpenLogReportsItsTwoFailuresAndOtherwiseOpensThePath) {
    // A frame without a view.
    CMainFrame bare(std::make_unique<CBrennickDoc>(iniPath));
    bare.OnOpenLog();
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].text, "ビューの取得に失敗しました。");
    EXPECT_EQ(ModalSeam::Requests()[0].style, fw::MB_OK | fw::MB_ICONSTOP);

    Start();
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
    EXPECT_EQ(ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(opened, std::vector<std::string>{Path("backup.log")});
}

TEST_F(FrameTest, HelpOpensTheManualBesideTheProgram) {
    Start();
    frame->OnCmdMsg(ID_MANUAL);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], frame->exeDir + "/Brennick Manual.txt");
    EXPECT_EQ(frame->exeDir, QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(ModalSeam::Requests().empty());
}

}  // namespace
