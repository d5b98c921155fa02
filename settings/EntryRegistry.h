#pragma once
// The backup entries, owned under their entry key, and the pair text that
// finds each one's key.

#include <map>
#include <memory>
#include <string>

#include "settings/BackupEntry.h"

class EntryRegistry {
public:
    static constexpr int kMaxEntries = 10000;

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

    std::map<std::string, std::string> pairMap;                     // pair text -> entryKey
    std::map<std::string, std::unique_ptr<BackupEntry>> entryMap;   // entryKey -> entry
};
