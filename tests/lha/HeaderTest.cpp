// Member headers as written and read back: sizes of 4 GiB and more, and links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lha/LhaHeader.h"
#include "lha/OldArchive.h"
#include "tests/support/TestFiles.h"

namespace {

// The extended header of the given type in a level-2 header, or empty.
std::vector<uint8_t> extended(const std::vector<uint8_t>& hdr, uint8_t type) {
    size_t pos = 26, next = hdr[24] | (hdr[25] << 8);
    while (next != 0 && pos + next <= hdr.size()) {
        if (hdr[pos] == type) return std::vector<uint8_t>(hdr.begin() + pos + 1, hdr.begin() + pos + next - 2);
        const size_t after = hdr[pos + next - 2] | (hdr[pos + next - 1] << 8);
        pos += next;
        next = after;
    }
    return {};
}

uint64_t le(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// Sizes from 4 GiB on go into the 64-bit size header as well, the 32-bit fields keeping their
// low 32 bits; read back from a sparse archive of that size, they come out whole.
TEST(MemberHeaderTest, SizesOf4GiBAndMoreTakeTheSixtyFourBitHeader) {
    testsupport::TempDir dir("header-test");
    ASSERT_TRUE(dir.ok());
    struct Case {
        uint64_t compressed, original;
        bool large;
    } cases[] = {
        {0xFFFFFFFFull, 0xFFFFFFFFull, false},
        {12345, 0x100000000ull, true},          // 4 GiB of zeros, packed
        {0x100000001ull, 0x100000001ull, true},  // 4 GiB + 1, stored
        {700000, 5ull << 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.original));
        lha::MemberHeader h;
        h.method = c.compressed == c.original ? "-lh0-" : "-lh5-";
        h.path = "vm/disk.img";
        h.compressedSize = c.compressed;
        h.originalSize = c.original;
        h.mtime = 983783223;
        h.mode = S_IFREG | 0600;
        const std::vector<uint8_t> hdr = lha::BuildHeader(h);
        ASSERT_FALSE(hdr.empty());
        EXPECT_EQ(le(hdr.data() + 7, 4), c.compressed & 0xFFFFFFFFu);
        EXPECT_EQ(le(hdr.data() + 11, 4), c.original & 0xFFFFFFFFu);
        const std::vector<uint8_t> sizes = extended(hdr, 0x42);
        if (!c.large) {
            EXPECT_TRUE(sizes.empty());
        } else {
            ASSERT_EQ(sizes.size(), 16u);
            EXPECT_EQ(le(sizes.data(), 8), c.compressed);
            EXPECT_EQ(le(sizes.data() + 8, 8), c.original);
        }
        // The archive: the header, the data as a hole, the end byte.
        const std::string path = dir / "big.lzh";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const uint8_t end = 0;
        const off_t size = static_cast<off_t>(hdr.size() + c.compressed + 1);
        if (pwrite(fd, hdr.data(), hdr.size(), 0) != static_cast<ssize_t>(hdr.size()) ||
            pwrite(fd, &end, 1, size - 1) != 1) {
            close(fd);
            GTEST_SKIP() << "the file system cannot hold a sparse file of this size";
        }
        lha::OldArchive old;
        std::string error;
        ASSERT_TRUE(old.Read(fd, static_cast<uint64_t>(size), &error)) << error;
        close(fd);
        ASSERT_EQ(old.members.size(), 1u);
        EXPECT_EQ(old.members[0].h.compressedSize, c.compressed);
        EXPECT_EQ(old.members[0].h.originalSize, c.original);
        EXPECT_EQ(old.members[0].h.path, "vm/disk.img");
        EXPECT_EQ(old.members[0].dataOffset, hdr.size());
        EXPECT_EQ(old.members[0].broken, "");
        EXPECT_TRUE(lha::BuildHeader(old.members[0].h) == hdr);
    }
}

// A link is "path|target" split at its last '/', read back as the path and the target.
TEST(MemberHeaderTest, LinksReadBackAsTheyWereWritten) {
    testsupport::TempDir dir("header-test");
    ASSERT_TRUE(dir.ok());
    for (const char* target : {"f.txt", "../x/y", "/etc/hostname", "sub/", "a|b"}) {
        SCOPED_TRACE(target);
        lha::MemberHeader h;
        h.method = "-lhd-";
        h.isLink = true;
        h.path = "d/link";
        h.linkTarget = target;
        h.mode = S_IFLNK | 0777;
        h.mtime = 1000000000;
        std::vector<uint8_t> bytes = lha::BuildHeader(h);
        bytes.push_back(0);
        const std::string path = dir / "l.lzh";
        testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        lha::OldArchive old;
        std::string error;
        ASSERT_TRUE(old.Read(fd, bytes.size(), &error)) << error;
        close(fd);
        ASSERT_EQ(old.members.size(), 1u);
        const lha::MemberHeader& m = old.members[0].h;
        EXPECT_TRUE(m.isLink);
        EXPECT_FALSE(m.isDirectory);
        EXPECT_EQ(m.path, "d/link");
        EXPECT_EQ(m.linkTarget, target);
        EXPECT_EQ(m.mode, S_IFLNK | 0777);
        EXPECT_EQ(m.compressedSize + m.originalSize, 0u);
    }
}
