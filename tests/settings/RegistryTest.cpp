#include <gtest/gtest.h>

#include <memory>

#include "settings/CBrennickDoc.h"
#include "TestDir.h"

namespace {

// Counts destructions, so ownership mistakes (a leak or a double delete) show.
struct CountedEntry : BackupEntry {
    explicit CountedEntry(int* counter) : destroyed(counter) {}
    ~CountedEntry() override { ++*destroyed; }
    int* destroyed;
};

std::unique_ptr<BackupEntry> Entry(const std::string& from, const std::string& to, int* counter = nullptr) {
    std::unique_ptr<BackupEntry> e = counter ? std::make_unique<CountedEntry>(counter)
                                             : std::make_unique<BackupEntry>();
    e->Base_BkupFromDir = from;
    e->Base_BkupToDir = to;
    return e;
}

using RegistryTest = testutil::DocTest;

TEST(EntryKey, FourDigitsThenAsManyAsNeeded) {
    EXPECT_EQ(CBrennickDoc::EntryKey(1), "BkupDir0001");
    EXPECT_EQ(CBrennickDoc::EntryKey(9999), "BkupDir9999");
    EXPECT_EQ(CBrennickDoc::EntryKey(10000), "BkupDir10000");
}

TEST_F(RegistryTest, PairsAreExactConcatenations) {
    doc->RegisterEntry("BkupDir0001", Entry("/Data", "/Backup"));
    doc->RegisterEntry("BkupDir0002", Entry("/data", "/Backup"));  // case counts
    EXPECT_EQ(doc->EntryCount(), 2);
    EXPECT_NE(doc->FindEntry("/Data/Backup"), doc->FindEntry("/data/Backup"));
    EXPECT_EQ(doc->FindEntry("/Data/Backup")->Base_BkupFromDir, "/Data");

    // No separator: "a" + "bc" and "ab" + "c" are one pair, and the second is not taken.
    doc->RegisterEntry("BkupDir0003", Entry("a", "bc"));
    EXPECT_TRUE(doc->IsPairRegistered("ab" "c"));
    doc->RegisterEntry("BkupDir0004", Entry("ab", "c"));
    EXPECT_EQ(doc->EntryCount(), 3);
    EXPECT_EQ(doc->FindEntry("abc")->Base_BkupFromDir, "a");

    // A taken key is never given to another entry.
    doc->RegisterEntry("BkupDir0001", Entry("/x", "/y"));
    EXPECT_FALSE(doc->IsPairRegistered("/x/y"));
    EXPECT_EQ(doc->FindEntry("/Data/Backup"), doc->entryMap.at("BkupDir0001").get());
    EXPECT_EQ(doc->pairMap.size(), doc->entryMap.size());
}

TEST_F(RegistryTest, ChangePairKeepsTheEntryUnderItsKey) {
    doc->RegisterEntry("BkupDir0001", Entry("/a", "/b"));
    doc->RegisterEntry("BkupDir0002", Entry("/c", "/d"));
    BackupEntry* e = doc->FindEntry("/a/b");
    e->Base_BkupToDir = "/z";
    doc->ChangePair("/a/b", "/a/z", "BkupDir0001");
    EXPECT_FALSE(doc->IsPairRegistered("/a/b"));
    EXPECT_EQ(doc->FindEntry("/a/z"), e);
    EXPECT_EQ(doc->pairMap.at("/a/z"), "BkupDir0001");

    // Onto another entry's pair: refused, both stay findable.
    doc->ChangePair("/a/z", "/c/d", "BkupDir0001");
    EXPECT_EQ(doc->FindEntry("/a/z"), e);
    EXPECT_EQ(doc->FindEntry("/c/d")->Base_BkupFromDir, "/c");
}

TEST_F(RegistryTest, EntriesAreDestroyedExactlyOnce) {
    int destroyed = 0;
    doc->RegisterEntry("BkupDir0001", Entry("/a", "/b", &destroyed));
    doc->RegisterEntry("BkupDir0002", Entry("/c", "/d", &destroyed));
    doc->RegisterEntry("BkupDir0003", Entry("/e", "/f", &destroyed));
    doc->RegisterEntry("BkupDir0004", Entry("/a", "/b", &destroyed));  // refused: destroyed at once
    EXPECT_EQ(destroyed, 1);

    doc->RemoveEntry("/c/d");
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(doc->IsPairRegistered("/c/d"));
    EXPECT_EQ(doc->entryMap.count("BkupDir0002"), 0u);
    doc->RemoveEntry("/c/d");  // not there any more: nothing happens
    EXPECT_EQ(destroyed, 2);

    doc->ClearEntries();
    EXPECT_EQ(destroyed, 4);
    EXPECT_TRUE(doc->pairMap.empty());
    EXPECT_FALSE(doc->IsPairRegistered("/a/b"));
    doc->RegisterEntry("BkupDir0001", Entry("/a", "/b", &destroyed));  // can be added again
    EXPECT_TRUE(doc->IsPairRegistered("/a/b"));
    doc.reset();
    EXPECT_EQ(destroyed, 5);
}

TEST_F(RegistryTest, NextEntryWalksKeysUntilTheFirstGap) {
    for (int n : {1, 2, 3, 5, 10000, 10001})
        doc->RegisterEntry(CBrennickDoc::EntryKey(n), Entry("/s" + std::to_string(n), "/d"));
    int n = 1;
    std::vector<std::string> seen;
    while (BackupEntry* e = doc->NextEntry(n)) seen.push_back(e->Base_BkupFromDir);
    EXPECT_EQ(seen, (std::vector<std::string>{"/s1", "/s2", "/s3"}));
    EXPECT_EQ(n, -1);

    n = 10000;
    BackupEntry* last = doc->NextEntry(n);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Base_BkupFromDir, "/s10000");
    EXPECT_EQ(n, 10001);
    EXPECT_EQ(doc->NextEntry(n), nullptr);  // beyond the limit even though the key exists
    EXPECT_EQ(n, -1);
    n = 0;
    EXPECT_EQ(doc->NextEntry(n), nullptr);
    EXPECT_EQ(n, -1);
}

}  // namespace
