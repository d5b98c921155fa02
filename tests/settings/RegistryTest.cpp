#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "settings/CBrennickDoc.h"
#include "TestDir.h"

// Counts how often the entries a test watches are freed, so that ownership
// mistakes of the registry (a leak, a double delete, a late delete) show. The
// entry is a plain record, so the count is taken where its memory goes back.
// ThreadSanitizer's runtime defines these operators itself; there the count
// is not taken.
#if defined(__SANITIZE_THREAD__)
#define BRENNICK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRENNICK_TSAN 1
#endif
#endif

namespace {
constexpr int kWatchSlots = 8;
const void* watched[kWatchSlots];
int freedCount = 0;

[[maybe_unused]] void NoteFree(void* p) {
    for (const void*& w : watched)
        if (p && w == p) {
            w = nullptr;
            ++freedCount;
        }
}
}  // namespace

#ifndef BRENNICK_TSAN
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    NoteFree(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    NoteFree(p);
    std::free(p);
}
#endif

namespace {

std::unique_ptr<BackupEntry> Entry(const std::string& from, const std::string& to, bool watch = false) {
    auto e = std::make_unique<BackupEntry>();
    e->Base_BkupFromDir = from;
    e->Base_BkupToDir = to;
    if (watch) {
        for (const void*& w : watched)
            if (!w) {
                w = e.get();
                break;
            }
    }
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
#ifdef BRENNICK_TSAN
    GTEST_SKIP() << "frees are not counted under ThreadSanitizer";
#endif
    freedCount = 0;
    doc->RegisterEntry("BkupDir0001", Entry("/a", "/b", true));
    doc->RegisterEntry("BkupDir0002", Entry("/c", "/d", true));
    doc->RegisterEntry("BkupDir0003", Entry("/e", "/f", true));
    doc->RegisterEntry("BkupDir0004", Entry("/a", "/b", true));  // refused: destroyed at once
    EXPECT_EQ(freedCount, 1);

    doc->RemoveEntry("/c/d");
    EXPECT_EQ(freedCount, 2);
    EXPECT_FALSE(doc->IsPairRegistered("/c/d"));
    EXPECT_EQ(doc->entryMap.count("BkupDir0002"), 0u);
    doc->RemoveEntry("/c/d");  // not there any more: nothing happens
    EXPECT_EQ(freedCount, 2);

    doc->ClearEntries();
    EXPECT_EQ(freedCount, 4);
    EXPECT_TRUE(doc->pairMap.empty());
    EXPECT_FALSE(doc->IsPairRegistered("/a/b"));
    doc->RegisterEntry("BkupDir0001", Entry("/a", "/b", true));  // can be added again
    EXPECT_TRUE(doc->IsPairRegistered("/a/b"));
    doc.reset();
    EXPECT_EQ(freedCount, 5);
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
