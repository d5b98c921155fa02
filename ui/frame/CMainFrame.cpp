/*
 * Builds the main window and joins the document, the entry list, the bars, the tray icon and the
 * run driver. LoadFrame creates the parts and InitialUpdateFrame fills them afterwards. Menu and
 * toolbar commands go through OnCmdMsg, while the messages of a run arrive in event and are handed
 * to the driver. An accepted close and the destructor both end in CloseDocument, which takes the
 * view down before the document.
 */
#include "ui/frame/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolBar>

#include "platform/Paths.h"
#include "res/Resources.h"
#include "settings/CBrennickDoc.h"
#include "ui/framework/CStatusBar.h"
#include "ui/framework/Menus.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Shell.h"
#include "ui/framework/Text.h"
#include "ui/frame/ResidentIcon.h"
#include "ui/frame/RunDriver.h"
#include "ui/list/CBrennickView.h"
#include "ui/log/LogWnd.h"

using fw::ToQ;

namespace {

// Field 1 of the template string.
std::string WindowTitle() {
    const std::string fields = res::String(IDR_MAINFRAME);
    // Without a newline find gives npos, and substr then returns the whole string.
    return fields.substr(0, fields.find('\n'));
}

const char* const kDefaultTitle = "無題";

}  // namespace

CMainFrame::CMainFrame(std::unique_ptr<CBrennickDoc> doc) : doc_(std::move(doc)) {
    // The callbacks read the members when called, not now: view_ and statusBar_ are still null
    // here and are set only by LoadFrame.
    RunHost host;
    host.window = this;
    host.entries = [this]() -> const EntryRegistry* { return doc_.get(); };
    host.settings = [this]() -> const AppSettings* { return doc_.get(); };
    host.rows = [this]() { return rows_.All(); };
    host.setStatus = [this](const std::string& text) { SetMessageText(text); };
    host.status = [this]() { return MessageText(); };
    host.statusBar = [this]() { return statusBar_; };
    host.showLog = [this]() { OnCmdMsg(ID_VIEW_LOG); };
    host.keyboardHome = [this]() -> QWidget* { return view_; };
    runDriver_ = std::make_unique<RunDriver>(std::move(host));
    exeDir = platform::ExecutableDir();  // where the manual lives (Brennick.ini: platform/SettingsLocation)
    setObjectName(QStringLiteral("CMainFrame"));
    setContextMenuPolicy(Qt::PreventContextMenu);

    MapCommand(ID_RUN_CHECKED, [this]() { OnRunChecked(); });
    MapCommand(ID_RUN_ALL, [this]() { OnRunAll(); });
    MapCommand(ID_OPEN_LOG, [this]() { OnOpenLog(); });
    MapCommand(ID_MANUAL, [this]() { OnManual(); });
    MapCommand(ID_VIEW_LOG, [this]() { LogWnd::Open(this); });
    MapCommand(ID_APP_EXIT, [this]() {
        // close() runs closeEvent before it returns, so the flag covers just this call. It is
        // cleared again because the user may refuse the close question, and the close box must
        // then go back to hiding a resident window.
        exiting_ = true;
        close();
        exiting_ = false;
    });
    MapCommand(ID_SCHEDULE, [this]() { OnSchedule(); });
    MapCommand(ID_TRAY_SHOWHIDE, [this]() { OnTrayShowHide(); });
    MapCommand(ID_VIEW_TOOLBAR, [this]() { ToggleBar(toolBar_, ID_VIEW_TOOLBAR); });
    MapCommand(ID_VIEW_STATUS_BAR, [this]() { ToggleBar(statusBar_, ID_VIEW_STATUS_BAR); });
}

CMainFrame::~CMainFrame() {
    // A run still going reads the list and the document: it ends first.
    runDriver_->Shutdown();
    // Does nothing when closeEvent has already been through it, since both pointers are null by
    // then.
    CloseDocument();
}

// Integer division drops the remainder: a 1367 x 768 desktop gives 683 x 384.
QSize CMainFrame::InitialSize(const QSize& desktop) { return QSize(desktop.width() / 2, desktop.height() / 2); }

bool CMainFrame::PreCreateWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    resize(InitialSize(screen->geometry().size()));
    return true;
}

// Returns 0 when all is built and -1 when the menu, toolbar or indicators fail, which LoadFrame
// turns into false.
int CMainFrame::OnCreate() {
    const res::Menu* menu = res::FindMenu(IDR_MAINFRAME);
    if (!menu) return -1;
    // Fills menuActions_, which the MenuAction calls further down depend on.
    fw::BuildMenuBar(menuBar(), *menu, [this](int id) { OnCmdMsg(id); }, &menuActions_);
    setWindowIcon(fw::AppIcon());

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setProperty("childId", AFX_IDW_TOOLBAR);
    toolBar_->setMovable(true);  // with its gripper
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (!fw::LoadToolBar(toolBar_, IDR_MAINFRAME, [this](int id) { OnCmdMsg(id); })) return -1;

    statusBar_ = new fw::CStatusBar(this);
    statusBar_->setProperty("childId", AFX_IDW_STATUS_BAR);
    if (!statusBar_->SetIndicators(
            {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}))
        return -1;
    setStatusBar(statusBar_);
    statusBar_->SetMessageText(res::String(AFX_IDS_IDLEMESSAGE));

    addToolBar(Qt::TopToolBarArea, toolBar_);

    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        if (QAction* action = MenuAction(id)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // The toolbar can also be shown or hidden without the menu command, so the tick follows the
    // bar itself.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (QAction* action = MenuAction(ID_VIEW_TOOLBAR)) action->setChecked(visible);
    });
    return 0;
}

bool CMainFrame::LoadFrame() {
    if (!PreCreateWindow()) return false;
    if (OnCreate() != 0) return false;
    // The view gets plain pointers to the document and rows_, so it must be destroyed before
    // either of them.
    view_ = new CBrennickView(doc_.get(), &rows_, this);
    setCentralWidget(view_);
    view_->setFocus();
    // Lay the window out now, so the view has its size before its initial update.
    if (QLayout* frameLayout = layout()) {
        frameLayout->setGeometry(QRect(QPoint(0, 0), size()));
        frameLayout->activate();
    }
    return true;
}

void CMainFrame::InitialUpdateFrame() {
    if (view_) view_->OnInitialUpdate();
    OnUpdateFrameTitle();
    UpdateResidentIcon();
}

QAction* CMainFrame::MenuAction(int id) const {
    auto it = menuActions_.find(id);
    return it == menuActions_.end() ? nullptr : it->second;
}

bool CMainFrame::OnCmdMsg(int id) {
    // The first target that handles the command ends the search. An exit command may have
    // destroyed the document by the time this returns, hence the test of doc_ before the caption
    // is set.
    bool handled = (view_ && view_->OnCmdMsg(id)) || fw::CCmdTarget::OnCmdMsg(id);
    if (!handled)
        if (fw::CWinApp* app = fw::AfxGetApp()) handled = app->OnCmdMsg(id);
    // A command may have loaded a settings file: the caption follows the title.
    if (doc_) OnUpdateFrameTitle();
    return handled;
}

void CMainFrame::SetMessageText(const std::string& text) {
    if (statusBar_) statusBar_->SetMessageText(text);
    if (resident_) resident_->SetStatusText(text);
}

std::string CMainFrame::MessageText() const { return statusBar_ ? statusBar_->MessageText() : std::string(); }

void CMainFrame::OnUpdateFrameTitle() {
    const std::string title = doc_ && !doc_->title.empty() ? doc_->title : kDefaultTitle;
    // "[*]" is the toolkit's modified-marker placeholder; a path holding it shows it as is.
    setWindowTitle(ToQ(title + " - " + WindowTitle()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

bool CMainFrame::OnClose() {
    CBrennickView* view = GetActiveView();
    // Only a changed list raises the question. OK closes without saving the list; any other answer
    // keeps the window open.
    if (view && view->listModified == 1) {
        if (!fw::AskOkCancel(this, "バックアップ設定が変更されています。\n変更を保存せずに終了してもよろしいですか？"))
            return false;
    }
    return true;
}

void CMainFrame::OnOpenLog() {
    // CloseDocument clears the view before the document, so a view here means doc_ can be read
    // below.
    if (!GetActiveView()) {
        fw::ErrorBox(this, "ビューの取得に失敗しました。");
        return;
    }
    if (doc_->LOG_Path.empty()) {
        fw::ErrorBox(this, "ログ出力パスが指定されていません。");
        return;
    }
    fw::ShellOpen(doc_->LOG_Path);
}

void CMainFrame::OnManual() { fw::ShellOpen(exeDir + "/Brennick Manual.txt"); }

void CMainFrame::closeEvent(QCloseEvent* e) {
    // Resident: the close box hides the window; the tray icon brings it back.
    if (resident_ && !exiting_ && runDriver_->GetState() == RunDriver::State::Idle) {
        // Only an idle resident window hides. During a run the close falls through to the next
        // test, which refuses it without asking the question.
        e->ignore();
        hide();
        return;
    }
    // During a run the frame is disabled and takes no input, its close box included.
    if (runDriver_->GetState() != RunDriver::State::Idle || !OnClose()) {
        e->ignore();
        return;
    }
    e->accept();
    // A resident program does not end with its last window: it ends here.
    if (resident_) QCoreApplication::quit();
    CloseDocument();
    // Qt looks at this attribute after closeEvent returns. Set only here, it leaves a window that
    // was hidden or refused to close undeleted.
    setAttribute(Qt::WA_DeleteOnClose);
}

void CMainFrame::CloseDocument() {
    if (view_) {
        // The view goes before the document it shows.
        CBrennickView* view = view_;
        // Cleared first, so that anything reached during the deletion finds no view instead of one
        // half destroyed.
        view_ = nullptr;
        delete view;
    }
    // The end of the program: the settings are written once, here.
    if (doc_) doc_->WriteAppSettings();
    // The reset also makes a second call skip the writing above.
    doc_.reset();
}

bool CMainFrame::event(QEvent* e) {
    if (e->type() == BackupMessage::TypeOf(WM_BACKUP_STOP)) {
        OnBackupStop();
        return true;
    }
    if (e->type() == BackupMessage::TypeOf(WM_BACKUP_DONE)) {
        // The cast relies on the type number alone: QEvent::User + 1125, that is 2125, is taken to
        // mean a BackupMessage.
        OnBackupDone(static_cast<BackupMessage*>(e)->Run());
        return true;
    }
    if (e->type() == QEvent::StatusTip) {
        // A prompt while a command is under the pointer, the idle message after it.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        runDriver_->OnMessageReplaced();  // a run's result goes with its button
        // Writes the pane directly, not through SetMessageText, so a passing prompt does not reach
        // the tray icon.
        if (statusBar_)
            statusBar_->SetPaneText(0, tip.isEmpty() ? res::String(AFX_IDS_IDLEMESSAGE) : fw::FromQ(tip));
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::ToggleBar(QWidget* bar, int id) {
    if (!bar) return;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false for a shown
    // bar while the whole window is hidden in the tray.
    const bool show = bar->isHidden();
    bar->setVisible(show);
    if (QAction* action = MenuAction(id)) action->setChecked(show);
}

// Both run commands differ only in what they take; the driver fetches the rows through the host
// set up in the constructor.
void CMainFrame::OnRunChecked() { runDriver_->Start(RunTake::Ticked); }

void CMainFrame::OnRunAll() { runDriver_->Start(RunTake::All); }

void CMainFrame::OnBackupStop() { runDriver_->OnBackupStop(); }

void CMainFrame::OnBackupDone(int run) { runDriver_->OnBackupDone(run); }
