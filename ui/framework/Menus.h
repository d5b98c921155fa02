#pragma once
// Menus and toolbars built from the resources. Every action carries its command id
// (QAction::data) and its status-bar prompt (QAction::statusTip).

#include <QIcon>
#include <QPoint>
#include <functional>
#include <map>

#include "res/Resources.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace fw {

using CommandSink = std::function<void(int id)>;

// Fills bar with menu's items; each chosen command goes to sink. actions (optional)
// receives every command's action by id.
void BuildMenuBar(QMenuBar* bar, const res::Menu& menu, const CommandSink& sink,
                  std::map<int, QAction*>* actions = nullptr);

// A popup menu of popup's items, without a sink: the caller runs the chosen command.
QMenu* BuildPopupMenu(const res::MenuItem& popup, QWidget* parent);

// Loads the toolbar's buttons and pictures into bar; false when id names no toolbar.
// Buttons show no tooltip: their prompt goes to the status bar instead.
bool LoadToolBar(QToolBar* bar, int id, const CommandSink& sink);

// Shows menu at globalPos for owner and returns the chosen command id, 0 for none.
// Passes through the modal seam.
int TrackPopupMenu(QMenu* menu, const QPoint& globalPos, QWidget* owner);

// The application's icon (icon 128) at its own size.
QIcon AppIcon();

}  // namespace fw
