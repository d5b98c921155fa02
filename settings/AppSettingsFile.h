#pragma once
// Brennick.ini: where it is, and the application settings read from it and
// written to it. The settings belong to the program, not to a backup settings
// file: the window reads them at its start and writes them when it closes (and
// after the schedule dialog's OK); a headless run only reads them.

#include <string>

#include "settings/AppSettings.h"

class AppSettingsFile {
public:
    AppSettingsFile();  // where platform/SettingsLocation puts it
    explicit AppSettingsFile(std::string iniPath);

    void Read(AppSettings& settings) const;
    // Failures are not reported: the settings are written once, at the end.
    void Write(const AppSettings& settings) const;

    std::string iniPath;
    std::string iniStartPath;  // read instead while iniPath does not exist; "" when none
};
