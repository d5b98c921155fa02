/*
 * Connects the document to settings files, keeping the registry and the current path in step.
 */
#include "settings/CBrennickDoc.h"

#include "platform/IniFile.h"

void CBrennickDoc::LoadSettingsFile(const std::string& path) {
    // ReadEntries only adds, numbering from the registry's count, so entries left here would mix
    // with the file's.
    ClearEntries();
    settings::ReadEntries(platform::IniFile(path), *this);
    title = path;
    currentSettingsFile = path;
}

int CBrennickDoc::SaveSettingsFile(const std::string& path, const std::vector<Row>& rows) {
    platform::IniFile ini(path);
    if (ini.state() == platform::IniFile::State::Unreadable) return 0;  // never write over it blind
    if (!settings::WriteEntries(ini, *this, rows)) return 0;           // nothing has reached the file yet
    if (!ini.Commit()) return 0;
    currentSettingsFile = path;
    return 1;
}
