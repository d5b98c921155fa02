#pragma once
// Property sheets: tab pages built from templates. A page's window is made when it
// is first shown; its leave step (OnKillActive) runs when another tab is chosen or
// OK is pressed while it is shown, and a refusal keeps it shown. A page never shown
// keeps the values handed in.

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "ui/framework/CDialog.h"

class QKeyEvent;
class QPushButton;
class QTabBar;

namespace fw {

class CPropertySheet;

class CPropertyPage : public CDialog {
    Q_OBJECT
public:
    explicit CPropertyPage(int templateId);
    explicit CPropertyPage(const res::DialogTemplate& dialogTemplate);

    bool Created() const { return created_; }
    // The tab text: the template's caption.
    std::string Caption() const;

    // Entering the page; true lets it show.
    virtual bool OnSetActive();
    // Leaving it: takes the values; false keeps the page shown.
    virtual bool OnKillActive();
    // The sheet ended with OK (for every page that was made) or Cancel.
    void OnOK() override;
    void OnCancel() override;

protected:
    void reject() override;  // Esc on a page ends the sheet
    void accept() override;
    // Return on a page is the sheet's OK; a focused push button takes its own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CPropertySheet;
    CPropertySheet* sheet_ = nullptr;
    bool created_ = false;
};

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    CPropertySheet(const std::string& caption, QWidget* parent);
    ~CPropertySheet() override;

    // Pages are not owned; tabs in the order added.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return active_; }

    // Runs the shown page's leave step, then shows page index (made on first show).
    // False when the leave step refused: the shown page stays.
    bool SetActivePage(int index);

    // Through the modal seam: IDOK or IDCANCEL. A sheet made without a parent is owned
    // by the active window. Shown again, every page is made afresh when first shown,
    // so its set-up step shows its values again.
    int DoModal();

    // The sheet's buttons.
    bool PressOK();
    void PressCancel();

protected:
    void reject() override;

private:
    void Layout();
    void End(int result);
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous tab, wrapping around.
    void StepPage(int step);
    // Tab order: the tabs, the shown page's controls, then the buttons.
    void ChainFocus(CPropertyPage* page);

    std::vector<QPointer<CPropertyPage>> pages_;  // a page may go first (a member of a subclass)
    QTabBar* tabs_;
    QWidget* frame_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    int active_ = -1;
    bool switching_ = false;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace fw
