/*
 * Settles where the application settings live when constructed, then moves them between that place
 * and an AppSettings on request.
 */
#include "settings/AppSettingsFile.h"

#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"

AppSettingsFile::AppSettingsFile() {
    platform::SettingsLocation location = platform::LocateSettings(platform::CurrentSettingsInputs());
    iniPath = std::move(location.path);
    iniStartPath = std::move(location.startPath);
}

// Leaves iniStartPath empty, so there is no second file to read from.
AppSettingsFile::AppSettingsFile(std::string path) : iniPath(std::move(path)) {}

void AppSettingsFile::Read(AppSettings& settings) const {
    settings.ReadFrom(platform::IniFile(platform::SettingsFileToRead({iniPath, iniStartPath})));
}

void AppSettingsFile::Write(const AppSettings& settings) const {
    if (iniPath.empty()) return;  // an installed program with nowhere of the user's own
    platform::MakeSettingsDirectory(iniPath);
    platform::IniFile ini(iniPath);
    // Stops before WriteTo and Commit, so an unreadable file is not replaced by these settings
    // alone.
    if (ini.state() == platform::IniFile::State::Unreadable) return;
    settings.WriteTo(ini);
    (void)ini.Commit();
}
