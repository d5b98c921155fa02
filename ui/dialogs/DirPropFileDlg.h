#pragma once
// Extensions page of the entry detail sheet: the extensions a backup of the entry
// skips. The list keeps the entry's order (handed in, then added); the list view
// shows the same texts sorted.

#include <string>
#include <vector>

#include "ui/framework/CPropertySheet.h"

class QTreeWidget;

class DirPropFileDlg : public fw::CPropertyPage {
    Q_OBJECT
public:
    DirPropFileDlg();

    std::string extensionText;                 // edit 1029
    std::vector<std::string> File_NoBkupExt;   // kept in step with list view 1028

    // The add and delete buttons.
    void OnAdd();
    void OnDelete();

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;
    // Return in the extension edit adds what it holds; elsewhere it is the sheet's OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidget* List() const;
    void InsertItem(const std::string& text);
};
