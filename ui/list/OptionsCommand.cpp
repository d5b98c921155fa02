// The options command: six application settings in, through the options sheet,
// and back out on OK. It writes no file, loads nothing and leaves the TASK
// settings and listModified as they are.

#include <cstdint>

#include "settings/CBrennickDoc.h"
#include "ui/dialogs/BackupOption.h"
#include "ui/list/ListCommands.h"

void OptionsCommand::Run() {
    CBrennickDoc* doc = &doc_;
    BackupOption sheet(nullptr);
    sheet.SetBaseData(doc->BASE_DefSetRead, doc->BASE_DefSetFile, doc->BASE_TaskTray);
    sheet.SetLogData(doc->LOG_Enabled, doc->LOG_Path, static_cast<std::uint32_t>(doc->LOG_MaxSize));
    if (sheet.DoModal() != IDOK) return;
    std::uint32_t maxSize = 0;
    sheet.GetBaseData(doc->BASE_DefSetRead, doc->BASE_DefSetFile, doc->BASE_TaskTray);
    sheet.GetLogData(doc->LOG_Enabled, doc->LOG_Path, maxSize);
    doc->LOG_MaxSize = static_cast<int>(maxSize);
}
