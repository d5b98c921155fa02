/*
 * Gives the frame its presence in the system tray. The constructor builds the popup menu from the
 * resource template, sends each chosen item's command id to the frame and lets a click on the icon
 * bring the window back. Status texts arrive later through SetStatusText and end up in the
 * tooltip. While the object lives, closing the last window does not end the application; the
 * destructor turns that rule back on.
 */
#include "ui/frame/ResidentIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include "res/Resources.h"
#include "ui/frame/CMainFrame.h"
#include "ui/framework/Menus.h"
#include "ui/framework/Text.h"

namespace {

int g_trayAvailable = -1;

std::string PlainTip() { return res::String(AFX_IDS_APP_TITLE); }

}  // namespace

namespace testhooks {
void SetTrayAvailable(int available) { g_trayAvailable = available; }
}  // namespace testhooks

bool ResidentIcon::TrayAvailable() {
    if (g_trayAvailable >= 0) return g_trayAvailable == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

ResidentIcon::ResidentIcon(CMainFrame* frame) : QObject(frame), frame_(frame) {
    icon_ = new QSystemTrayIcon(fw::AppIcon(), this);
    icon_->setToolTip(fw::ToQ(PlainTip()));
    if (const res::Menu* menu = res::FindMenu(IDR_TRAY_POPUP)) {
        menu_ = fw::BuildPopupMenu(menu->items.front(), nullptr);
        for (QAction* action : menu_->actions()) {
            const int id = action->data().toInt();
            // Missing or non-numeric data converts to 0, so an action without a command id stays
            // unconnected.
            if (id == 0) continue;
            connect(action, &QAction::triggered, this, [this, id]() {
                if (frame_) frame_->OnCmdMsg(id);
            });
        }
        icon_->setContextMenu(menu_);
    }
    // A click on the icon brings the window back, as the menu's first item does.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (frame_ && (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
            frame_->ShowFromTray();
    });
    icon_->show();
    // The window hidden in the tray is no reason to end when a dialog closes;
    // the program ends when the frame closes for good.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

ResidentIcon::~ResidentIcon() {
    icon_->hide();
    // The tray icon does not own its context menu and the menu was built without a parent, so
    // nothing else deletes it.
    delete menu_;
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

std::string ResidentIcon::ToolTip() const { return fw::FromQ(icon_->toolTip()); }

void ResidentIcon::SetStatusText(const std::string& text) {
    // Called on this object's thread the change is made at once; from another thread it is queued,
    // so text is captured by value to outlive the caller.
    QMetaObject::invokeMethod(
        this,
        [this, text]() {
            const bool idle = text.empty() || text == res::String(AFX_IDS_IDLEMESSAGE);
            icon_->setToolTip(fw::ToQ(idle ? PlainTip() : PlainTip() + " - " + text));
        },
        Qt::AutoConnection);
}
