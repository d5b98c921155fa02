// The options command: six application settings in, through the options sheet,
// and back out on OK. It writes no file, loads nothing and leaves the TASK
// settings and listModified as they are.

#include <cstdint>

#include "settings/AppSettings.h"
#include "ui/dialogs/BackupOption.h"
#include "ui/list/ListCommands.h"

void OptionsCommand::Run() {
    BackupOption sheet(nullptr);
    sheet.SetBaseData(settings_.BASE_DefSetRead, settings_.BASE_DefSetFile, settings_.BASE_TaskTray);
    sheet.SetLogData(settings_.LOG_Enabled, settings_.LOG_Path, static_cast<std::uint32_t>(settings_.LOG_MaxSize));
    if (sheet.DoModal() != IDOK) return;
    std::uint32_t maxSize = 0;
    sheet.GetBaseData(settings_.BASE_DefSetRead, settings_.BASE_DefSetFile, settings_.BASE_TaskTray);
    sheet.GetLogData(settings_.LOG_Enabled, settings_.LOG_Path, maxSize);
    settings_.LOG_MaxSize = static_cast<int>(maxSize);
}
