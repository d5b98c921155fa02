#pragma once
// The application settings, named by section and key of Brennick.ini, with
// their values before the file is read.

#include <string>

namespace platform {
class IniFile;
}

struct AppSettings {
    int TASK_OnlySelectedItemBackup = 0;
    int TASK_StartTime = 0;
    int TASK_Sun = 0;
    int TASK_Mon = 0;
    int TASK_Tue = 0;
    int TASK_Wed = 0;
    int TASK_Thu = 0;
    int TASK_Fri = 0;
    int TASK_Sat = 0;
    int TASK_AutoStart = 0;
    int LOG_MaxSize = 1000;
    std::string LOG_Path;
    int LOG_Enabled = 0;
    int BASE_TaskTray = 0;
    std::string BASE_DefSetFile;
    int BASE_DefSetRead = 0;

    // Every key, in the file's order. Write results are not reported: the
    // settings are written once, at the end, and a failure loses them quietly.
    void ReadFrom(const platform::IniFile& ini);
    void WriteTo(platform::IniFile& ini) const;
};
