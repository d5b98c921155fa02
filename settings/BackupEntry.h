#pragma once
// One backup setting, its fields named after the settings-file keys.

#include <string>
#include <vector>

// The key of an entry in the registry: the source text immediately followed by
// the destination text.
inline std::string EntryPairText(const std::string& source, const std::string& dest) { return source + dest; }

struct BackupEntry {
    std::string Base_BkupFromDir;
    std::string Base_BkupToDir;
    int Base_CmpFileTime = 1;
    int Base_MkDir = 1;
    int Base_BkupSubDir = 1;
    int Base_SubDirDepth = 3;
    std::vector<std::string> File_NoBkupExt;
    int Press_PressBkup = 0;
    std::string Press_PressFileName;
    int Press_AutoFileName = 0;
    int Checked = 0;

    std::string PairText() const { return EntryPairText(Base_BkupFromDir, Base_BkupToDir); }
};
