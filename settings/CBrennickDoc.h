#pragma once
// The document: the backup entries with their registry, the application
// settings, and the two settings-file formats. No toolkit code here; the
// window layer wraps it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/BackupEntry.h"

class CBrennickDoc {
public:
    // A row of the entry list as the save sees it: column 0 and column 1 texts.
    using Row = std::pair<std::string, std::string>;

    CBrennickDoc();                                  // iniPath where platform/SettingsLocation puts it
    explicit CBrennickDoc(std::string iniPathForTest);
    // Writes the application settings, then clears the entries.
    ~CBrennickDoc();
    CBrennickDoc(const CBrennickDoc&) = delete;
    CBrennickDoc& operator=(const CBrennickDoc&) = delete;

    // Registry.
    BackupEntry* FindEntry(const std::string& pairText) const;
    bool IsPairRegistered(const std::string& pairText) const;
    int EntryCount() const;
    void RegisterEntry(const std::string& entryKey, std::unique_ptr<BackupEntry> entry);
    void ChangePair(const std::string& oldPairText, const std::string& newPairText,
                    const std::string& entryKey);
    void RemoveEntry(const std::string& pairText);
    void ClearEntries();
    BackupEntry* NextEntry(int& n) const;
    static std::string EntryKey(int n);  // "BkupDir%04d"

    // Backup settings files.
    void LoadSettingsFile(const std::string& path);
    int SaveSettingsFile(const std::string& path, const std::vector<Row>& rows);

    // Application settings file.
    void ReadAppSettings();
    void WriteAppSettings();

    std::map<std::string, std::string> pairMap;                     // pair text -> entryKey
    std::map<std::string, std::unique_ptr<BackupEntry>> entryMap;   // entryKey -> entry

    // Application settings, named by section and key.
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

    std::string iniPath;
    std::string iniStartPath;  // read instead while iniPath does not exist; "" when none
    std::string currentSettingsFile;
    std::string title;  // empty until a settings file is loaded: the window shows its default

    // A headless run reads the application settings but never writes them.
    bool writeAppSettingsOnDestroy = true;
};
