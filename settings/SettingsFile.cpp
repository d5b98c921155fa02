#include "settings/SettingsFile.h"

#include <iterator>
#include <memory>

#include "settings/IniFields.h"

namespace settings {
namespace {

using Field = IniField<BackupEntry>;

Field Text(const char* key, std::string BackupEntry::*m) { return {nullptr, key, "", FieldKind::Text, m}; }
Field Flag(const char* key, int BackupEntry::*m) { return {nullptr, key, "0", FieldKind::Flag, nullptr, m}; }

// The keys of a section, in the order they are read and written. The defaults
// for missing keys are not those of a new entry.
const Field kFields[] = {
    Text("Base_BkupFromDir", &BackupEntry::Base_BkupFromDir),
    Text("Base_BkupToDir", &BackupEntry::Base_BkupToDir),
    Flag("Base_BkupSubDir", &BackupEntry::Base_BkupSubDir),
    {nullptr, "Base_SubDirDepth", "0", FieldKind::Number, nullptr, &BackupEntry::Base_SubDirDepth},
    Flag("Base_MkDir", &BackupEntry::Base_MkDir),
    Flag("Base_CmpFileTime", &BackupEntry::Base_CmpFileTime),
    {nullptr, "File_NoBkupExt", "", FieldKind::Extensions, nullptr, nullptr, &BackupEntry::File_NoBkupExt},
    Flag("Press_PressBkup", &BackupEntry::Press_PressBkup),
    Text("Press_PressFileName", &BackupEntry::Press_PressFileName),
    Flag("Press_AutoFileName", &BackupEntry::Press_AutoFileName),
    Flag("Checked", &BackupEntry::Checked),
};

}  // namespace

void ReadEntries(const platform::IniFile& ini, EntryRegistry& registry) {
    for (int n = 1;; ++n) {
        const std::string s = EntryRegistry::EntryKey(n);
        auto e = std::make_unique<BackupEntry>();
        ReadField(ini, s, kFields[0], *e);  // Base_BkupFromDir: empty ends the list
        if (e->Base_BkupFromDir.empty()) break;
        for (size_t i = 1; i < std::size(kFields); ++i) ReadField(ini, s, kFields[i], *e);
        // Keys are handed out by count, so they stay gapless for NextEntry even
        // when a section is passed over; otherwise they equal the section's.
        if (!registry.IsPairRegistered(e->PairText()))
            registry.RegisterEntry(EntryRegistry::EntryKey(registry.EntryCount() + 1), std::move(e));
        if (n == EntryRegistry::kMaxEntries) break;
    }
}

bool WriteEntries(platform::IniFile& ini, const EntryRegistry& registry, const std::vector<Row>& rows) {
    int n = 1;
    for (const Row& row : rows) {
        const BackupEntry* e = registry.FindEntry(EntryPairText(row.first, row.second));
        if (!e) continue;
        const std::string s = EntryRegistry::EntryKey(n++);
        for (const Field& f : kFields)
            if (!WriteField(ini, s, f, *e)) return false;
    }
    ini.RemoveSection(EntryRegistry::EntryKey(n));
    return true;
}

}  // namespace settings
