#include "settings/CBrennickDoc.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SettingsLocation.h"

CBrennickDoc::CBrennickDoc() {
    platform::SettingsLocation location = platform::LocateSettings(platform::CurrentSettingsInputs());
    iniPath = std::move(location.path);
    iniStartPath = std::move(location.startPath);
}

CBrennickDoc::CBrennickDoc(std::string iniPathForTest) : iniPath(std::move(iniPathForTest)) {}

CBrennickDoc::~CBrennickDoc() { ClearEntries(); }

void CBrennickDoc::LoadSettingsFile(const std::string& path) {
    ClearEntries();
    settings::ReadEntries(platform::IniFile(path), *this);
    title = path;
    platform::SetCurrentDirectory(platform::ParentOf(path));
    currentSettingsFile = path;
}

int CBrennickDoc::SaveSettingsFile(const std::string& path, const std::vector<Row>& rows) {
    platform::IniFile ini(path);
    if (ini.state() == platform::IniFile::State::Unreadable) return 0;  // never write over it blind
    if (!settings::WriteEntries(ini, *this, rows)) return 0;           // nothing has reached the file yet
    if (!ini.Commit()) return 0;
    platform::SetCurrentDirectory(platform::ParentOf(path));
    currentSettingsFile = path;
    return 1;
}

void CBrennickDoc::ReadAppSettings() {
    ReadFrom(platform::IniFile(platform::SettingsFileToRead({iniPath, iniStartPath})));
}

void CBrennickDoc::WriteAppSettings() {
    // Failures are not reported: the settings are written once, at the end.
    if (iniPath.empty()) return;  // an installed program with nowhere of the user's own
    platform::MakeSettingsDirectory(iniPath);
    platform::IniFile ini(iniPath);
    if (ini.state() == platform::IniFile::State::Unreadable) return;
    WriteTo(ini);
    (void)ini.Commit();
}
