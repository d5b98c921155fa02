#pragma once
// The main window: menu, dockable toolbar, status bar, and the entry list filling
// the rest. It owns the document; closing the window writes the application
// settings and destroys the document.

#include <QMainWindow>
#include <QSize>
#include <map>
#include <memory>
#include <string>

#include "settings/EntryRows.h"
#include "ui/framework/CmdTarget.h"

class CBrennickDoc;
class CBrennickView;
class QAction;
class ResidentIcon;
class RunDriver;
class QToolBar;

namespace fw {
class CStatusBar;
}

class CMainFrame : public QMainWindow, public fw::CCmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(std::unique_ptr<CBrennickDoc> doc);
    ~CMainFrame() override;

    // Initial size: half the desktop's width and height, rounded toward zero.
    static QSize InitialSize(const QSize& desktop);

    // Creates the window with its bars and its view; false when a part fails.
    bool LoadFrame();
    // Runs the view's initial update and sets the caption.
    void InitialUpdateFrame();

    CBrennickView* GetActiveView() const { return view_; }
    CBrennickDoc* GetActiveDocument() const { return doc_.get(); }
    fw::CStatusBar* StatusBar() const { return statusBar_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QAction* MenuAction(int id) const;

    // A command goes to the active view, then to the frame, then to the application.
    bool OnCmdMsg(int id) override;

    // The message pane's text; safe from the worker thread (waits for the
    // user-interface thread, like a sent message).
    void SetMessageText(const std::string& text);
    std::string MessageText() const;

    // Caption: the document's title, " - ", the template's window title.
    void OnUpdateFrameTitle();

    // The close question; true when the window may close.
    bool OnClose();
    void OnOpenLog();
    void OnManual();

    // Runs of the entries, carried out by the run driver.
    void OnRunChecked();
    void OnRunAll();
    void OnBackupStop();
    void OnBackupDone(int run);
    RunDriver* Runs() const { return runDriver_.get(); }

    // The schedule dialog, and the tray icon it switches on (ScheduleCommands.cpp).
    void OnSchedule();
    // The icon while BASE/TaskTray is 1 and the desktop has a tray; closing the
    // window then hides it, and only an exit command ends the program.
    void UpdateResidentIcon();
    ResidentIcon* Resident() const { return resident_; }
    void ShowFromTray();
    void OnTrayShowHide();

    std::string exeDir;

protected:
    bool PreCreateWindow();
    int OnCreate();
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Destroys the view, writes the application settings, then destroys the document.
    void CloseDocument();
    void ToggleBar(QWidget* bar, int id);

    std::unique_ptr<CBrennickDoc> doc_;
    EntryRows rows_;  // what the list shows and a run takes
    std::unique_ptr<RunDriver> runDriver_;
    CBrennickView* view_ = nullptr;
    fw::CStatusBar* statusBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> menuActions_;
    ResidentIcon* resident_ = nullptr;
    bool exiting_ = false;  // an exit command, not the close box: the window really closes
};
