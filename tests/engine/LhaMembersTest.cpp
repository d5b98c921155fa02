// The engine's reader of LHA member headers and its CRC test of member data,
// over the archives of another tool (tests/data/archiver) at every header
// level and method, and over archives with one byte changed.

#include "engine/LhaMembers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(LhaMembersTest, ReadsAndTestsEveryLevelAndMethod) {
    const std::vector<std::string> paths = {"docs", "docs/readme.txt", "docs/sub", "docs/sub/notes.txt", "top.txt",
                                            "empty.txt"};
    for (int level : {0, 1, 2}) {
        for (int method : {0, 5, 6, 7}) {
            const std::string name = "l" + std::to_string(level) + "m" + std::to_string(method) + ".lzh";
            SCOPED_TRACE(name);
            const std::string archive = std::string(BRENNICK_SOURCE_DIR) + "/tests/data/archiver/" + name;
            std::vector<LhaMember> members;
            std::string error;
            ASSERT_TRUE(ReadLhaMembers(archive, members, error)) << error;
            std::vector<std::string> got;
            for (const LhaMember& m : members) got.push_back(m.path);
            EXPECT_EQ(got, paths);
            for (const LhaMember& m : members) {
                if (m.path == "docs/readme.txt") {
                    EXPECT_EQ(m.originalSize, 3000u);
                }
                if (level == 2) {
                    EXPECT_EQ(m.mtime, 983783224);  // Unix time; 0 and 1 keep local time
                }
                EXPECT_TRUE(TestLhaMember(archive, m, error)) << m.path << ": " << error;
            }
        }
    }
}

// One byte changed in the data of a member fails that member's test and no
// other; an archive cut short fails the member it cuts.
TEST(LhaMembersTest, ACorruptedMemberFailsItsTest) {
    testsupport::TempDir dir("brennick-lha");
    for (const char* name : {"l2m5.lzh", "l2m0.lzh", "l1m7.lzh"}) {
        SCOPED_TRACE(name);
        const std::string original = std::string(BRENNICK_SOURCE_DIR) + "/tests/data/archiver/" + name;
        std::vector<LhaMember> members;
        std::string error;
        ASSERT_TRUE(ReadLhaMembers(original, members, error)) << error;
        const LhaMember* readme = nullptr;
        for (const LhaMember& m : members)
            if (m.path == "docs/readme.txt") readme = &m;
        ASSERT_NE(readme, nullptr);

        std::string bytes = testsupport::ReadFile(original);
        const std::string changed = dir / (std::string("changed-") + name);
        std::string flipped = bytes;
        flipped[readme->dataOffset + readme->packedSize / 2] ^= 0x10;
        ASSERT_TRUE(testsupport::WriteFile(changed, flipped));
        for (const LhaMember& m : members)
            EXPECT_EQ(TestLhaMember(changed, m, error), &m != readme) << m.path;

        const std::string cut = dir / (std::string("cut-") + name);
        ASSERT_TRUE(testsupport::WriteFile(cut, bytes.substr(0, readme->dataOffset + readme->packedSize / 2)));
        EXPECT_FALSE(TestLhaMember(cut, *readme, error));
        std::vector<LhaMember> none;
        EXPECT_FALSE(ReadLhaMembers(cut, none, error)) << "a header promises more data than there is";
    }
}

// Any byte of an archive changed, headers included: the reader and the test
// end with an answer, never a crash or a hang (the sanitizer build watches
// every access).
TEST(LhaMembersTest, EveryChangedByteEndsInAnAnswer) {
    testsupport::TempDir dir("brennick-lha");
    for (const char* name : {"l2m5.lzh", "l1m6.lzh", "l0m7.lzh"}) {
        SCOPED_TRACE(name);
        const std::string bytes = testsupport::ReadFile(std::string(BRENNICK_SOURCE_DIR) + "/tests/data/archiver/" + name);
        const std::string changed = dir / "changed.lzh";
        int failedTests = 0;
        // Every byte of the first headers three ways, a sample of the rest.
        for (std::size_t i = 0; i < bytes.size(); i += i < 200 ? 1 : 7) {
            for (unsigned char mask : {0x01, 0x80, 0xFF}) {
                if (i >= 200 && mask != 0xFF) continue;
                std::string b = bytes;
                b[i] = static_cast<char>(b[i] ^ mask);
                ASSERT_TRUE(testsupport::WriteFile(changed, b));
                std::vector<LhaMember> members;
                std::string error;
                if (!ReadLhaMembers(changed, members, error)) continue;
                for (const LhaMember& m : members)
                    if (!TestLhaMember(changed, m, error)) ++failedTests;
            }
        }
        EXPECT_GT(failedTests, 0);
    }
}

// A level-2 header as the archiver writes one: the extended headers given, each
// "type body", chained; no header CRC (this reader does not need one).
std::string Level2(const std::string& method, std::uint32_t packed, std::uint32_t original,
                   const std::vector<std::string>& extended) {
    auto le16 = [](std::size_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string chain;
    for (std::size_t i = 0; i < extended.size(); ++i)
        chain += extended[i] + le16(i + 1 < extended.size() ? extended[i + 1].size() + 2 : 0);
    std::string h = le16(26 + chain.size()) + method;
    for (std::uint32_t v : {packed, original, 1000000000u})
        for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i));
    h += std::string("\x20\x02\0\0U", 5) + le16(extended.empty() ? 0 : extended[0].size() + 2) + chain;
    return h;
}

// Members as the archiver writes them now: a link is its path, not a directory named
// "path|target"; a '\' in a level-2 name is a byte of it; a member of 4 GiB and more takes
// its sizes from the 64-bit header (five bytes of data stand for its packed data).
TEST(LhaMembersTest, LinksBackslashesAndSixtyFourBitSizes) {
    testsupport::TempDir dir("lha-members");
    ASSERT_TRUE(dir.ok());
    const std::string linkMode("\x50\xFF\xA1", 3), dirMode("\x50\xED\x41", 3);
    std::string sizes("\x42", 1);
    for (std::uint64_t v : {std::uint64_t{5}, std::uint64_t{0x100000001ull}})
        for (int i = 0; i < 8; ++i) sizes += static_cast<char>(v >> (8 * i));
    std::string bytes = Level2("-lhd-", 0, 0, {std::string("\x02", 1) + "a\\b\xFF", dirMode}) +
                        Level2("-lhd-", 0, 0, {std::string("\x01", 1) + "f", std::string("\x02", 1) + "d\xFFup|..\xFF", linkMode}) +
                        Level2("-lh5-", 5, 1, {std::string("\x01", 1) + "big.img", sizes}) + "zzzzz";
    bytes += std::string(1, '\0');
    const std::string archive = dir / "x.lzh";
    testsupport::WriteFile(archive, bytes);
    std::vector<LhaMember> members;
    std::string error;
    ASSERT_TRUE(ReadLhaMembers(archive, members, error)) << error;
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].path, "a\\b");
    EXPECT_TRUE(members[0].isDirectory);
    EXPECT_EQ(members[1].path, "d/up");
    EXPECT_TRUE(members[1].isLink);
    EXPECT_FALSE(members[1].isDirectory);
    EXPECT_TRUE(TestLhaMember(archive, members[1], error)) << error;
    EXPECT_EQ(members[2].path, "big.img");
    EXPECT_EQ(members[2].packedSize, 5u);
    EXPECT_EQ(members[2].originalSize, 0x100000001ull);
}

}  // namespace
