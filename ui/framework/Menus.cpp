/*
 * Turns the menus and toolbars of the resources into Qt ones whose actions carry their command id.
 * FillMenu walks the item tree for both the menu bar and popup menus. With a sink, a triggered
 * action calls it with the id; without one, TrackPopupMenu reads the id from the chosen action and
 * returns it. Each action is a child of the menu or toolbar that shows it and is destroyed with
 * it.
 */
#include "ui/framework/Menus.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

namespace fw {
namespace {

QAction* CommandAction(const res::MenuItem& item, QObject* parent) {
    auto* action = new QAction(ToQ(item.text), parent);
    action->setData(item.id);
    action->setStatusTip(ToQ(res::PromptOf(item.id)));
    // With an empty tip Qt falls back to the action's text, so clearing it here is not enough to
    // keep a toolbar button from showing one.
    const std::string tip = res::TooltipOf(item.id);
    action->setToolTip(ToQ(tip));
    return action;
}

void FillMenu(QMenu* menu, const std::vector<res::MenuItem>& items, const CommandSink* sink,
              std::map<int, QAction*>* actions) {
    for (const res::MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = menu->addMenu(ToQ(item.text));
            FillMenu(sub, item.items, sink, actions);
        } else {
            QAction* action = CommandAction(item, menu);
            menu->addAction(action);
            if (sink) {
                const int id = item.id;
                // The connection holds its own copy of the sink, because the action can be
                // triggered long after the caller's object is gone.
                CommandSink to = *sink;
                QObject::connect(action, &QAction::triggered, menu, [to, id]() { to(id); });
            }
            // When an id occurs more than once in the tree, the map keeps the last action made for
            // it.
            if (actions) (*actions)[item.id] = action;
        }
    }
}

// Buttons whose strings have no tooltip part show none at all.
class NoToolTips : public QObject {
public:
    using QObject::QObject;
    // Returning true stops a tooltip event before the button sees it; other events go through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

void BuildMenuBar(QMenuBar* bar, const res::Menu& menu, const CommandSink& sink,
                  std::map<int, QAction*>* actions) {
    for (const res::MenuItem& top : menu.items) {
        QMenu* sub = bar->addMenu(ToQ(top.text));
        FillMenu(sub, top.items, &sink, actions);
    }
}

QMenu* BuildPopupMenu(const res::MenuItem& popup, QWidget* parent) {
    auto* menu = new QMenu(ToQ(popup.text), parent);
    // With no sink the actions stay unconnected, so a choice is not run here as well as by the
    // caller.
    FillMenu(menu, popup.items, nullptr, nullptr);
    return menu;
}

bool LoadToolBar(QToolBar* bar, int id, const CommandSink& sink) {
    const res::Toolbar* toolbar = res::FindToolbar(id);
    if (!toolbar) return false;
    bar->setIconSize(QSize(toolbar->buttonWidth, toolbar->buttonHeight));
    // Counts pictures separately from buttons, since a separator (command 0) uses none: commands
    // 5, 0, 6 take pictures 0 and 1.
    size_t picture = 0;
    for (int command : toolbar->buttons) {
        if (command == 0) {
            bar->addSeparator();
            continue;
        }
        // Running out of pictures, or one that cannot be read, also gives false; the buttons added
        // before it stay in bar.
        if (picture >= toolbar->pictures.size()) return false;
        QPixmap pixmap(toolbar->pictures[picture++]);
        if (pixmap.isNull()) return false;
        res::MenuItem item{command, std::string(), {}};
        QAction* action = CommandAction(item, bar);
        action->setIcon(QIcon(pixmap));
        action->setText(ToQ(res::PromptOf(command)));
        bar->addAction(action);
        QObject::connect(action, &QAction::triggered, bar, [sink, command]() { sink(command); });
        if (QWidget* button = bar->widgetForAction(action)) {
            // The filter is a child of the button it watches, so it lives exactly as long as
            // needed.
            button->installEventFilter(new NoToolTips(button));
            button->setProperty("commandId", command);
        }
    }
    return true;
}

int TrackPopupMenu(QMenu* menu, const QPoint& globalPos, QWidget* owner) {
    ModalRequest request;
    request.kind = ModalKind::PopupMenu;
    request.owner = owner;
    request.window = menu;
    request.caption = FromQ(menu->title());
    ModalAnswer fallback;
    fallback.result = 0;
    ModalAnswer answer = ModalSeam::Ask(request, fallback, [&]() {
        ModalAnswer shown;
        // exec returns null when the menu is closed without a choice, and the result then keeps
        // its initial 0.
        if (QAction* chosen = menu->exec(globalPos)) shown.result = chosen->data().toInt();
        return shown;
    });
    return answer.result;
}

QIcon AppIcon() {
    QIcon icon;
    // An unknown icon id leaves the icon empty rather than failing.
    if (const char* const* xpm = res::IconXpm(IDR_MAINFRAME)) icon.addPixmap(QPixmap(xpm));
    return icon;
}

}  // namespace fw
