#include "settings/CBrennickDoc.h"

#include <cstdio>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SettingsLocation.h"
#include "settings/LenientInt.h"

namespace {

constexpr int kMaxEntries = 10000;

int Flag(const std::string& text) { return ParseLenientInt(text) == 1 ? 1 : 0; }

std::vector<std::string> SplitExtensions(const std::string& text) {
    const std::string value = platform::AsciiLower(text);
    std::vector<std::string> out;
    size_t start = 0;
    while (start < value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(value.substr(start));
            break;
        }
        out.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string JoinExtensions(const std::vector<std::string>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += list[i];
    }
    return out;
}

}  // namespace

CBrennickDoc::CBrennickDoc() {
    platform::SettingsLocation location = platform::LocateSettings(platform::CurrentSettingsInputs());
    iniPath = std::move(location.path);
    iniStartPath = std::move(location.startPath);
}

CBrennickDoc::CBrennickDoc(std::string iniPathForTest) : iniPath(std::move(iniPathForTest)) {}

CBrennickDoc::~CBrennickDoc() {
    if (writeAppSettingsOnDestroy) WriteAppSettings();
    ClearEntries();
}

std::string CBrennickDoc::EntryKey(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "BkupDir%04d", n);
    return buf;
}

// ---- Registry ----

BackupEntry* CBrennickDoc::FindEntry(const std::string& pairText) const {
    auto p = pairMap.find(pairText);
    if (p == pairMap.end()) return nullptr;
    auto e = entryMap.find(p->second);
    if (e == entryMap.end()) return nullptr;
    return e->second.get();
}

bool CBrennickDoc::IsPairRegistered(const std::string& pairText) const {
    return pairMap.count(pairText) != 0;
}

int CBrennickDoc::EntryCount() const { return static_cast<int>(entryMap.size()); }

void CBrennickDoc::RegisterEntry(const std::string& entryKey, std::unique_ptr<BackupEntry> entry) {
    // A taken key or pair would break the one-entry-per-key-and-pair rule;
    // callers check both first, so such an entry is simply not taken.
    if (!entry || entryMap.count(entryKey) || pairMap.count(entry->PairText())) return;
    std::string pair = entry->PairText();
    entryMap.emplace(entryKey, std::move(entry));
    pairMap.emplace(std::move(pair), entryKey);
}

void CBrennickDoc::ChangePair(const std::string& oldPairText, const std::string& newPairText,
                              const std::string& entryKey) {
    auto taken = pairMap.find(newPairText);
    if (taken != pairMap.end() && taken->second != entryKey) return;  // another entry's pair
    pairMap.erase(oldPairText);
    pairMap[newPairText] = entryKey;
}

void CBrennickDoc::RemoveEntry(const std::string& pairText) {
    auto p = pairMap.find(pairText);
    if (p == pairMap.end()) return;
    entryMap.erase(p->second);  // destroys the entry
    pairMap.erase(p);
}

void CBrennickDoc::ClearEntries() {
    entryMap.clear();
    pairMap.clear();
}

BackupEntry* CBrennickDoc::NextEntry(int& n) const {
    if (n < 1 || n > kMaxEntries) {
        n = -1;
        return nullptr;
    }
    auto e = entryMap.find(EntryKey(n));
    if (e == entryMap.end()) {
        n = -1;
        return nullptr;
    }
    ++n;
    return e->second.get();
}

// ---- Backup settings files ----

void CBrennickDoc::LoadSettingsFile(const std::string& path) {
    ClearEntries();
    platform::IniFile ini(path);
    for (int n = 1;; ++n) {
        const std::string s = EntryKey(n);
        std::string from = ini.GetString(s, "Base_BkupFromDir", "");
        if (from.empty()) break;
        auto e = std::make_unique<BackupEntry>();
        e->Base_BkupFromDir = std::move(from);
        e->Base_BkupToDir = ini.GetString(s, "Base_BkupToDir", "");
        e->Base_BkupSubDir = Flag(ini.GetString(s, "Base_BkupSubDir", "0"));
        e->Base_SubDirDepth = ParseLenientInt(ini.GetString(s, "Base_SubDirDepth", "0"));
        e->Base_MkDir = Flag(ini.GetString(s, "Base_MkDir", "0"));
        e->Base_CmpFileTime = Flag(ini.GetString(s, "Base_CmpFileTime", "0"));
        e->File_NoBkupExt = SplitExtensions(ini.GetString(s, "File_NoBkupExt", ""));
        e->Press_PressBkup = Flag(ini.GetString(s, "Press_PressBkup", "0"));
        e->Press_PressFileName = ini.GetString(s, "Press_PressFileName", "");
        e->Press_AutoFileName = Flag(ini.GetString(s, "Press_AutoFileName", "0"));
        e->Checked = Flag(ini.GetString(s, "Checked", "0"));
        // A pair that an earlier section already gave is passed over (one entry
        // per pair). Keys are handed out by count, so they stay gapless for
        // NextEntry even then; without such a section they equal the section's.
        if (!IsPairRegistered(e->PairText())) RegisterEntry(EntryKey(EntryCount() + 1), std::move(e));
        if (n == kMaxEntries) break;
    }
    title = path;
    platform::SetCurrentDirectory(platform::ParentOf(path));
    currentSettingsFile = path;
}

int CBrennickDoc::SaveSettingsFile(const std::string& path, const std::vector<Row>& rows) {
    platform::IniFile ini(path);
    if (ini.state() == platform::IniFile::State::Unreadable) return 0;  // never write over it blind
    int n = 1;
    for (const Row& row : rows) {
        const BackupEntry* e = FindEntry(row.first + row.second);
        if (!e) continue;
        const std::string s = EntryKey(n++);
        bool ok = ini.WriteString(s, "Base_BkupFromDir", e->Base_BkupFromDir) &&
                  ini.WriteString(s, "Base_BkupToDir", e->Base_BkupToDir) &&
                  ini.WriteString(s, "Base_BkupSubDir", FormatInt(e->Base_BkupSubDir)) &&
                  ini.WriteString(s, "Base_SubDirDepth", FormatInt(e->Base_SubDirDepth)) &&
                  ini.WriteString(s, "Base_MkDir", FormatInt(e->Base_MkDir)) &&
                  ini.WriteString(s, "Base_CmpFileTime", FormatInt(e->Base_CmpFileTime)) &&
                  ini.WriteString(s, "File_NoBkupExt", JoinExtensions(e->File_NoBkupExt)) &&
                  ini.WriteString(s, "Press_PressBkup", FormatInt(e->Press_PressBkup)) &&
                  ini.WriteString(s, "Press_PressFileName", e->Press_PressFileName) &&
                  ini.WriteString(s, "Press_AutoFileName", FormatInt(e->Press_AutoFileName)) &&
                  ini.WriteString(s, "Checked", FormatInt(e->Checked));
        if (!ok) return 0;  // nothing has reached the file yet
    }
    ini.RemoveSection(EntryKey(n));
    if (!ini.Commit()) return 0;
    platform::SetCurrentDirectory(platform::ParentOf(path));
    currentSettingsFile = path;
    return 1;
}

// ---- Application settings ----

void CBrennickDoc::ReadAppSettings() {
    platform::IniFile ini(platform::SettingsFileToRead({iniPath, iniStartPath}));
    BASE_DefSetRead = Flag(ini.GetString("BASE", "DefSetRead", "0"));
    BASE_DefSetFile = ini.GetString("BASE", "DefSetFile", "");
    BASE_TaskTray = Flag(ini.GetString("BASE", "TaskTray", "0"));
    LOG_Enabled = Flag(ini.GetString("LOG", "Enabled", "0"));
    LOG_Path = ini.GetString("LOG", "Path", "");
    int maxSize = ParseLenientInt(ini.GetString("LOG", "MaxSize", "1000"));
    LOG_MaxSize = maxSize < 1000 ? 1000 : maxSize;
    TASK_AutoStart = Flag(ini.GetString("TASK", "AutoStart", "0"));
    TASK_Sun = Flag(ini.GetString("TASK", "Sun", "0"));
    TASK_Mon = Flag(ini.GetString("TASK", "Mon", "0"));
    TASK_Tue = Flag(ini.GetString("TASK", "Tue", "0"));
    TASK_Wed = Flag(ini.GetString("TASK", "Wed", "0"));
    TASK_Thu = Flag(ini.GetString("TASK", "Thu", "0"));
    TASK_Fri = Flag(ini.GetString("TASK", "Fri", "0"));
    TASK_Sat = Flag(ini.GetString("TASK", "Sat", "0"));
    TASK_OnlySelectedItemBackup = Flag(ini.GetString("TASK", "OnlySelectedItemBackup", "0"));
    TASK_StartTime = ParseLenientInt(ini.GetString("TASK", "StartTime", ""));
}

void CBrennickDoc::WriteAppSettings() {
    // Failures are not reported: the settings are written once, at the end.
    platform::MakeSettingsDirectory(iniPath);
    platform::IniFile ini(iniPath);
    if (ini.state() == platform::IniFile::State::Unreadable) return;
    ini.WriteString("BASE", "DefSetRead", FormatInt(BASE_DefSetRead));
    ini.WriteString("BASE", "DefSetFile", BASE_DefSetFile);
    ini.WriteString("BASE", "TaskTray", FormatInt(BASE_TaskTray));
    ini.WriteString("LOG", "Enabled", FormatInt(LOG_Enabled));
    ini.WriteString("LOG", "Path", LOG_Path);
    ini.WriteString("LOG", "MaxSize", FormatInt(LOG_MaxSize));
    ini.WriteString("TASK", "AutoStart", FormatInt(TASK_AutoStart));
    ini.WriteString("TASK", "Sun", FormatInt(TASK_Sun));
    ini.WriteString("TASK", "Mon", FormatInt(TASK_Mon));
    ini.WriteString("TASK", "Tue", FormatInt(TASK_Tue));
    ini.WriteString("TASK", "Wed", FormatInt(TASK_Wed));
    ini.WriteString("TASK", "Thu", FormatInt(TASK_Thu));
    ini.WriteString("TASK", "Fri", FormatInt(TASK_Fri));
    ini.WriteString("TASK", "Sat", FormatInt(TASK_Sat));
    ini.WriteString("TASK", "OnlySelectedItemBackup", FormatInt(TASK_OnlySelectedItemBackup));
    ini.WriteString("TASK", "StartTime", FormatInt(TASK_StartTime));
    (void)ini.Commit();
}
