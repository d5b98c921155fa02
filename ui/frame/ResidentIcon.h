#pragma once
// The icon in the system tray while the program stays resident: its menu shows
// or hides the window, starts the two runs and ends the program; its tooltip
// follows a run's progress.

#include <QObject>
#include <QPointer>
#include <string>

class CMainFrame;
class QMenu;
class QSystemTrayIcon;

class ResidentIcon : public QObject {
    Q_OBJECT
public:
    explicit ResidentIcon(CMainFrame* frame);
    ~ResidentIcon() override;

    // Whether the desktop has a tray to put an icon in.
    static bool TrayAvailable();

    QSystemTrayIcon* Icon() const { return icon_; }
    QMenu* Menu() const { return menu_; }
    std::string ToolTip() const;

    // The status text of the frame, from any thread: a run's text becomes the
    // tooltip, the idle text gives the plain one back.
    void SetStatusText(const std::string& text);

private:
    QPointer<CMainFrame> frame_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};

namespace testhooks {
// Tests decide whether a tray is there (offscreen has none).
void SetTrayAvailable(int available);  // 1 or 0; -1: ask the desktop
}  // namespace testhooks
