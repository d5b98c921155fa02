#pragma once
// The small modal dialog (template 130) that asks for one directory: an edit, a
// browse button with the folder browser, and a folder dropped from the file manager.
// With mustExist set, OK is refused until the text names an existing directory; on
// OK the path is tidied, so that callers compare and store one form.

#include <QWidget>
#include <string>
#include <vector>

#include "ui/framework/CDialog.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

class DirInputDlg : public fw::CDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPathChars = 256;

    // Without a parent the dialog has no owner; callers pass the main window.
    DirInputDlg(std::string captionText, int mustExistFlag, QWidget* parent = nullptr);

    // Whether path names an existing directory. A link to a directory counts, as the
    // file manager and the backup itself follow it.
    static bool IsExistingDirectory(const std::string& path);

    int mustExist;
    std::string path;  // preset before DoModal; the tidied path after OK
    std::string caption;

    // The dialog's reactions, public so that tests reach them as a user would.
    void OnBrowse();
    void OnDropFiles(const std::vector<std::string>& names);

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
