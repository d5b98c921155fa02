#pragma once
// Log page of the options sheet: whether a run writes the log, and where.

#include <cstdint>
#include <string>

#include "ui/framework/CPropertySheet.h"

class OptLogDlg : public fw::CPropertyPage {
    Q_OBJECT
public:
    OptLogDlg();

    int LOG_Enabled = 0;
    std::string LOG_Path;
    std::uint32_t LOG_MaxSize = 1000;  // a hidden edit

    bool OnKillActive() override;

    // A file dropped on the path edit: the first name becomes the path.
    void OnDropFiles(const std::string& firstName);

protected:
    void DoDataExchange(fw::CDataExchange& dx) override;
    bool OnInitDialog() override;
    // Looks at drops on the path edit before the edit does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The path edit, the size edit and the browse button follow the log box.
    void ApplyLogRule();
    void OnBrowse();
    bool filterInstalled_ = false;
};
