/*
 * Keeps a row of labels in panes_: a message pane first, then indicators that are switched between
 * their text and blank. SetIndicators builds the row and must run first; until then there are no
 * panes and the text setters do nothing.
 */
#include "ui/framework/CStatusBar.h"

#include <QLabel>

#include "res/Resources.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"

namespace fw {

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);
}

bool CStatusBar::SetIndicators(const std::vector<int>& ids) {
    for (Pane& pane : panes_) delete pane.label;
    panes_.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        auto* label = new QLabel(this);
        Pane pane{ids[i], label, {}};
        if (i == 0) {
            // A minimum of 1 lets a long message be cut off instead of widening the window.
            label->setMinimumWidth(1);
            addWidget(label, 1);
        } else {
            if (!res::LoadString(ids[i], pane.text)) {
                // This label is not in panes_ yet, so it is deleted here; the panes built before
                // it stay.
                delete label;
                return false;
            }
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            label->setAlignment(Qt::AlignCenter);
            // As wide as its text, shown or not, so the panes never jump.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(ToQ(pane.text)) + 8);
            addPermanentWidget(label);
        }
        panes_.push_back(pane);
    }
    return true;
}

int CStatusBar::PaneId(int index) const {
    return index >= 0 && index < PaneCount() ? panes_[static_cast<size_t>(index)].id : -1;
}

void CStatusBar::SetPaneText(int index, const std::string& text) {
    if (index < 0 || index >= PaneCount()) return;
    panes_[static_cast<size_t>(index)].label->setText(ToQ(text));
}

std::string CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= PaneCount()) return std::string();
    return FromQ(panes_[static_cast<size_t>(index)].label->text());
}

void CStatusBar::SetMessageText(const std::string& text) {
    CallOnUiThread(this, [this, text]() { SetPaneText(0, text); });
}

void CStatusBar::SetIndicatorOn(int id, bool on) {
    // The message pane is left out even if its id matches, so an indicator change cannot wipe the
    // message.
    for (Pane& pane : panes_)
        if (pane.id == id && &pane != &panes_.front()) pane.label->setText(on ? ToQ(pane.text) : QString());
}

}  // namespace fw
