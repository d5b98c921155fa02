/*
 * Keeps entries in two maps that must change together: pair text leads to an entry key, and the
 * key leads to the owned entry. Lookups by pair go through both, while NextEntry walks the
 * numbered keys.
 */
#include "settings/EntryRegistry.h"

#include <cstdio>

// Pads to at least four digits: 7 gives BkupDir0007, and 10000 gives BkupDir10000.
std::string EntryRegistry::EntryKey(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "BkupDir%04d", n);
    return buf;
}

BackupEntry* EntryRegistry::FindEntry(const std::string& pairText) const {
    auto p = pairMap.find(pairText);
    if (p == pairMap.end()) return nullptr;
    auto e = entryMap.find(p->second);
    if (e == entryMap.end()) return nullptr;
    return e->second.get();
}

bool EntryRegistry::IsPairRegistered(const std::string& pairText) const {
    return pairMap.count(pairText) != 0;
}

int EntryRegistry::EntryCount() const { return static_cast<int>(entryMap.size()); }

void EntryRegistry::RegisterEntry(const std::string& entryKey, std::unique_ptr<BackupEntry> entry) {
    // A taken key or pair would break the one-entry-per-key-and-pair rule;
    // callers check both first, so such an entry is simply not taken.
    if (!entry || entryMap.count(entryKey) || pairMap.count(entry->PairText())) return;
    std::string pair = entry->PairText();
    entryMap.emplace(entryKey, std::move(entry));
    pairMap.emplace(std::move(pair), entryKey);
}

// Changes only the map; the entry's own directories are the caller's to update.
void EntryRegistry::ChangePair(const std::string& oldPairText, const std::string& newPairText,
                               const std::string& entryKey) {
    auto taken = pairMap.find(newPairText);
    if (taken != pairMap.end() && taken->second != entryKey) return;  // another entry's pair
    // Erasing comes first, so that equal old and new texts still end up registered.
    pairMap.erase(oldPairText);
    pairMap[newPairText] = entryKey;
}

// Pointers got from FindEntry or NextEntry for this entry dangle afterwards.
void EntryRegistry::RemoveEntry(const std::string& pairText) {
    auto p = pairMap.find(pairText);
    if (p == pairMap.end()) return;
    entryMap.erase(p->second);  // destroys the entry
    pairMap.erase(p);
}

void EntryRegistry::ClearEntries() {
    entryMap.clear();
    pairMap.clear();
}

// Start with n at 1. With two gapless entries, n becomes 2, then 3, and the third call returns
// nullptr with n at -1.
BackupEntry* EntryRegistry::NextEntry(int& n) const {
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
