#pragma once
// The options sheet: six application settings on two pages. It holds copies only;
// the options command hands them in and reads them back.

#include <cstdint>
#include <string>

#include "ui/dialogs/OptBaseDlg.h"
#include "ui/dialogs/OptLogDlg.h"
#include "ui/framework/CPropertySheet.h"

class BackupOption : public fw::CPropertySheet {
    Q_OBJECT
public:
    // No parent: the active window (the main window) owns the sheet.
    explicit BackupOption(QWidget* parent = nullptr);

    void SetBaseData(int defSetRead, const std::string& defSetFile, int taskTray);
    void SetLogData(int enabled, const std::string& path, std::uint32_t maxSize);
    void GetBaseData(int& defSetRead, std::string& defSetFile, int& taskTray) const;
    void GetLogData(int& enabled, std::string& path, std::uint32_t& maxSize) const;

private:
    OptBaseDlg basePage;
    OptLogDlg logPage;
};
