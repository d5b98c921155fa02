#pragma once
// The document: the entries of the open backup settings file with their
// registry, the file's path and the title the window shows for it. Loading and
// saving leave the process alone; the front ends move its current directory
// (settings/SettingsFolder.h). No toolkit code here; the window layer wraps it.
//
// The window keeps its application settings beside the entries, where its
// commands reach both; Brennick.ini is appSettingsFile's. Nothing below the
// window needs a document: a run takes the registry and the settings apart, and
// the headless run builds the two without one.

#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/AppSettingsFile.h"
#include "settings/EntryRegistry.h"
#include "settings/SettingsFile.h"

class CBrennickDoc : public EntryRegistry, public AppSettings {
public:
    using Row = settings::Row;

    CBrennickDoc() = default;  // Brennick.ini where platform/SettingsLocation puts it
    explicit CBrennickDoc(std::string iniPath) : appSettingsFile(std::move(iniPath)) {}
    // Clears the entries. It writes nothing: the window writes the application
    // settings when it closes.
    ~CBrennickDoc() { ClearEntries(); }
    CBrennickDoc(const CBrennickDoc&) = delete;
    CBrennickDoc& operator=(const CBrennickDoc&) = delete;

    // Backup settings files. A load has no failure: a file that cannot be read
    // gives an empty registry, and its path is the file all the same.
    void LoadSettingsFile(const std::string& path);
    // 1 = written; 0 = failed, with currentSettingsFile as it was.
    int SaveSettingsFile(const std::string& path, const std::vector<Row>& rows);

    // The application settings, from and to Brennick.ini.
    void ReadAppSettings() { appSettingsFile.Read(*this); }
    void WriteAppSettings() const { appSettingsFile.Write(*this); }

    AppSettingsFile appSettingsFile;
    std::string currentSettingsFile;
    std::string title;  // empty until a settings file is loaded: the window shows its default
};
