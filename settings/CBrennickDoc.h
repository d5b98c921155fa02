#pragma once
// The document: the backup entries with their registry, the application
// settings, and where the two settings files are. No toolkit code here; the
// window layer wraps it.

#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/EntryRegistry.h"
#include "settings/SettingsFile.h"

class CBrennickDoc : public EntryRegistry, public AppSettings {
public:
    using Row = settings::Row;

    CBrennickDoc();                                  // iniPath where platform/SettingsLocation puts it
    explicit CBrennickDoc(std::string iniPathForTest);
    // Clears the entries. It writes nothing: the window writes the application
    // settings when it closes, a headless run never does.
    ~CBrennickDoc();
    CBrennickDoc(const CBrennickDoc&) = delete;
    CBrennickDoc& operator=(const CBrennickDoc&) = delete;

    // Backup settings files; both move the current directory to the file's.
    void LoadSettingsFile(const std::string& path);
    int SaveSettingsFile(const std::string& path, const std::vector<Row>& rows);

    // Application settings file.
    void ReadAppSettings();
    // Once, at the end of the program (and after the schedule dialog's OK).
    void WriteAppSettings();

    std::string iniPath;
    std::string iniStartPath;  // read instead while iniPath does not exist; "" when none
    std::string currentSettingsFile;
    std::string title;  // empty until a settings file is loaded: the window shows its default
};
