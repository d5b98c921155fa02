#pragma once
// The frame's status bar: a stretching message pane and fixed indicator panes.

#include <QStatusBar>
#include <string>
#include <vector>

class QLabel;

namespace fw {

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent);

    // Pane 0 is the message pane (ID_SEPARATOR); every further id names an indicator
    // whose text is its string. Returns false when an id has no string.
    bool SetIndicators(const std::vector<int>& ids);
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    int PaneId(int index) const;

    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;

    // Sets the message pane's text. Safe from any thread: from another thread the
    // caller waits until the user-interface thread has set it.
    void SetMessageText(const std::string& text);
    std::string MessageText() const { return GetPaneText(0); }

    // Shows or blanks an indicator's text (the key state it stands for).
    void SetIndicatorOn(int id, bool on);

private:
    struct Pane {
        int id;
        QLabel* label;
        std::string text;  // the indicator's text when on
    };
    std::vector<Pane> panes_;
};

}  // namespace fw
