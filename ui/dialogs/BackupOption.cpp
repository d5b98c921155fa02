/*
 * Carries the option values between the caller and two pages: the setters fill the page fields
 * before the sheet is shown, the pages edit them, and the getters copy them out.
 */
#include "ui/dialogs/BackupOption.h"

BackupOption::BackupOption(QWidget* parent) : CPropertySheet("ｵﾌﾟｼｮﾝ設定 - Brennick for Windows", parent) {
    // Both pages are members, already constructed here; the call order puts the base page first.
    AddPage(&basePage);
    AddPage(&logPage);
}

void BackupOption::SetBaseData(int defSetRead, const std::string& defSetFile, int taskTray) {
    basePage.BASE_DefSetRead = defSetRead;
    basePage.BASE_DefSetFile = defSetFile;
    basePage.BASE_TaskTray = taskTray;
}

void BackupOption::SetLogData(int enabled, const std::string& path, std::uint32_t maxSize) {
    logPage.LOG_Enabled = enabled;
    logPage.LOG_Path = path;
    logPage.LOG_MaxSize = maxSize;
}

void BackupOption::GetBaseData(int& defSetRead, std::string& defSetFile, int& taskTray) const {
    defSetRead = basePage.BASE_DefSetRead;
    defSetFile = basePage.BASE_DefSetFile;
    taskTray = basePage.BASE_TaskTray;
}

void BackupOption::GetLogData(int& enabled, std::string& path, std::uint32_t& maxSize) const {
    enabled = logPage.LOG_Enabled;
    path = logPage.LOG_Path;
    maxSize = logPage.LOG_MaxSize;
}
