#pragma once
// The entry list: one row per backup entry, column 0 the source, column 1 the
// destination, a check box per row. It shows the rows of an EntryRows it is handed:
// every change goes to the rows, which tell the view, and the user's tick goes back
// to them. A row finds its entry through the document's pairMap and entryMap.

#include <QEvent>
#include <string>
#include <vector>

#include "settings/EntryRows.h"
#include "ui/framework/CmdTarget.h"
#include "ui/framework/ListCtrl.h"
#include "ui/list/ListCommands.h"

class CBrennickDoc;
struct BackupEntry;

class CBrennickView : public fw::CListCtrl, public fw::CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = EntryRows::kMaxRows;

    // rows outlives the view; the view is the only one to change it.
    CBrennickView(CBrennickDoc* doc, EntryRows* rows, QWidget* parent = nullptr);
    ~CBrennickView() override;

    const EntryRows& Rows() const { return *rows_; }

    // Once, when the main window is set up and before it is shown.
    void OnInitialUpdate();

    // Appends one row unless the list already holds kMaxRows rows.
    void AppendEntryRow(const std::string& source, const std::string& dest, int tick);

    // Row access, as the list control offers it: each change goes to the rows, and
    // the widget shows it from there. Safe from any thread: from another thread the caller waits until the
    // user-interface thread has served the call.
    int GetItemCount() const;
    std::string GetItemText(int row, int column) const;
    int GetCheck(int row) const;  // 1 ticked, 0 not (or no such row)
    void SetCheck(int row, int tick);
    void SetItemText(int row, int column, const std::string& text);
    // Inserts a row with its column 0 text at index (clamped); returns its index.
    int InsertItem(int index, const std::string& text);
    void DeleteItem(int row);
    void DeleteAllItems();
    // The first selected row after row `after` (-1: from the start), or -1.
    int GetNextSelectedItem(int after = -1) const;
    // Selects row and gives it the focus; single selection drops any other.
    void SetItemSelectedFocused(int row);
    // The row at a point of the list's viewport, or -1.
    int HitTest(const QPoint& point) const;

    // Source text immediately followed by destination text of a row.
    std::string PairTextOf(int row) const;
    // The row's entry through pairMap and entryMap, or nullptr.
    BackupEntry* EntryOf(int row) const;

    int listModified = 0;
    int ctrlDown = 0;

    // The open command's loading, after its question and dialog: the file's
    // entries as rows in file order, listModified 0 (a file named on the command
    // line is loaded so too).
    void LoadSettingsIntoList(const std::string& path);
    // A drop of files on the list: the first, a folder, starts a new entry.
    void OnDropFiles(const std::vector<std::string>& paths);

    // Starts a command of the context menu, the keyboard or a double click.
    void DoCommand(int id);

    // The view's reactions, public so that the frame and tests can reach them.
    void OnItemChanged(int row);               // the tick rule
    void OnRButtonDown(const QPoint& point);   // viewport coordinates
    void OnDblClk(int row);
    // Looks at a key message before the list does; true when it is consumed.
    bool PreTranslateKey(QEvent::Type type, int key, bool autoRepeat);

signals:
    // Before each command started by DoCommand.
    void commandStarted(int id);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The items follow the rows: the one place that changes them.
    void ShowRowsChange(EntryRows::Change change, int row);
    // The widget's check box of row changed: the row takes it.
    void TakeTickOf(int row);

    CBrennickDoc* doc_;
    EntryRows* rows_;
    EntryCreationCommands creation_;
    EntryEditCommands edits_;
    SettingsFileCommands files_;
    OptionsCommand options_;
    // Removing rows moves the current row, which is no change of a row's state: the
    // open removes the old rows after loading the new entries, and the tick rule
    // would otherwise hand an old row's tick to the new entry of the same pair.
    bool removingRows_ = false;
};
