// The pieces of the archiver that need no files: CRC, headers, the -lh5- coder, the command
// line, patterns and the report's bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archiver/Lh5Encoder.h"
#include "lha/CommandLine.h"
#include "lha/Crc16.h"
#include "lha/LhaHeader.h"
#include "lha/Report.h"
#include "tests/archiver/Lh5TestDecoder.h"
#include "tests/support/TestFiles.h"

using namespace unlha;
using namespace lha;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> encode(const std::vector<uint8_t>& data, size_t pieces = 1) {
    VectorSink sink;
    Lh5Encoder enc(sink);
    // Feeding in pieces must not change the stream.
    size_t step = data.size() / pieces + 1;
    for (size_t off = 0; off < data.size(); off += step)
        EXPECT_TRUE(enc.write(data.data() + off, std::min(step, data.size() - off)));
    EXPECT_TRUE(enc.finish());
    EXPECT_EQ(enc.bytesWritten(), sink.bytes.size());
    return sink.bytes;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % alphabet);
    return v;
}

std::vector<uint8_t> text(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 500; ++i) {
        std::string w;
        for (int k = 0, len = 2 + rng() % 9; k < len; ++k) w.push_back(static_cast<char>('a' + rng() % 26));
        words.push_back(w);
    }
    std::string s;
    while (s.size() < n) s += words[rng() % words.size()] + ((rng() % 12) ? " " : "\n");
    s.resize(n);
    return bytesOf(s);
}

}  // namespace

TEST(UnlhaCrc16Test, KnownVectors) {
    EXPECT_EQ(Crc16::Of("", 0), 0x0000);
    EXPECT_EQ(Crc16::Of("123456789", 9), 0xBB3D);
    EXPECT_EQ(Crc16::Of("hello world\n", 12), 0x9778);
    std::string a(1000, 'a');
    EXPECT_EQ(Crc16::Of(a.data(), a.size()), 0x758F);
    // Piecewise updates give the same value as one pass (the four-byte path and the tail).
    Crc16 crc;
    for (size_t off = 0; off < a.size(); off += 7) crc.Update(a.data() + off, std::min<size_t>(7, a.size() - off));
    EXPECT_EQ(crc.Value(), 0x758F);
    // Pieces summed apart and combined, at every cut of a short text and of 1000 x 'a'.
    const std::string t = "123456789";
    for (size_t cut = 0; cut <= t.size(); ++cut)
        EXPECT_EQ(Crc16::Combine(Crc16::Of(t.data(), cut), Crc16::Of(t.data() + cut, t.size() - cut), t.size() - cut),
                  0xBB3D)
            << cut;
    for (size_t cut : {0, 1, 255, 256, 999, 1000})
        EXPECT_EQ(Crc16::Combine(Crc16::Of(a.data(), cut), Crc16::Of(a.data() + cut, a.size() - cut), a.size() - cut),
                  0x758F)
            << cut;
}

// Long runs take faster paths on most machines (a 512-bit fold where the processor has it,
// else a 128-bit one): each must agree with the plain bitwise CRC at every length around its
// steps and its fold-downs, at every alignment, and continued from any value. A wrong factor
// anywhere shows at some length here.
TEST(UnlhaCrc16Test, FastPathAgreesWithTheBitwiseCrc) {
    auto step = [](uint16_t c, uint8_t byte) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        return c;
    };
    auto bitwise = [&](uint16_t c, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) c = step(c, p[i]);
        return c;
    };
    std::vector<uint8_t> d(70000);
    uint32_t x = 12345;
    for (auto& b : d) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    const uint16_t whole = bitwise(0, d.data(), d.size());
    struct Restore {
        ~Restore() { Crc16::AllowWideFoldForTests(true); }
    } restore;
    for (bool wide : {true, false}) {
        Crc16::AllowWideFoldForTests(wide);
        for (size_t off : {0, 1, 7, 13}) {
            uint16_t expected = 0;  // of the first n bytes from off
            for (size_t n = 0; n <= 2200; expected = step(expected, d[off + n++]))
                ASSERT_EQ(Crc16::Of(d.data() + off, n), expected) << n << " at " << off << (wide ? "" : ", narrow");
        }
        // Split anywhere, the second piece continues from the first piece's value.
        for (size_t first : {0, 1, 47, 48, 100, 255, 256, 257, 1021, 4097, 65536, 69999}) {
            Crc16 crc;
            crc.Update(d.data(), first);
            crc.Update(d.data() + first, d.size() - first);
            EXPECT_EQ(crc.Value(), whole) << first << (wide ? "" : ", narrow");
        }
        Crc16 crc;
        for (size_t off = 0, len = 1; off < d.size(); off += len, len = len * 3 + 1)
            crc.Update(d.data() + off, std::min(len, d.size() - off));
        EXPECT_EQ(crc.Value(), whole) << (wide ? "" : "narrow");
    }
}

TEST(UnlhaHeaderTest, DirectoryAndFileHeadersMatchTheReferenceArchive) {
    MemberHeader d;
    d.method = "-lhd-";
    d.isDirectory = true;
    d.path = "docs";
    d.mtime = 983783223;
    d.mode = 040755;
    d.hasOwner = true;
    d.uid = d.gid = 1000;
    const std::vector<uint8_t> dirBytes = BuildHeader(d);
    const uint8_t expected[] = {0x33, 0x00, 0x2d, 0x6c, 0x68, 0x64, 0x2d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x37, 0x57, 0xa3, 0x3a, 0x20, 0x02, 0x00, 0x00, 0x55, 0x05, 0x00,
                                0x00, 0x1f, 0x5b, 0x08, 0x00, 0x02, 0x64, 0x6f, 0x63, 0x73, 0xff, 0x05, 0x00,
                                0x50, 0xed, 0x41, 0x07, 0x00, 0x51, 0xe8, 0x03, 0xe8, 0x03, 0x00, 0x00};
    EXPECT_EQ(dirBytes, std::vector<uint8_t>(expected, expected + sizeof expected));

    MemberHeader f = d;
    f.method = "-lh5-";
    f.isDirectory = false;
    f.path = "docs/aaa.txt";
    f.compressedSize = 13;
    f.originalSize = 1000;
    f.crc = 0x758F;
    f.mode = 0100644;
    const std::vector<uint8_t> fileBytes = BuildHeader(f);
    ASSERT_EQ(fileBytes.size(), 61u);
    EXPECT_EQ(fileBytes[27] | (fileBytes[28] << 8), 0x39C3);

}

// A size whose low byte is 0 reads as the end mark, and the padding byte that would cure it
// stops 7-Zip: such a header carries a Unix time header (equal to offset 15) instead.
TEST(UnlhaHeaderTest, SizeNeverEndsInAZeroByte) {
    int grown = 0;
    for (bool dir : {false, true})
        for (bool owner : {false, true})
            for (size_t n = 1; n < 700; ++n) {
                MemberHeader h;
                h.isDirectory = dir;
                h.method = dir ? "-lhd-" : "-lh0-";
                h.path = std::string(n, 'x');
                h.mode = dir ? 040755 : 0100644;
                h.hasOwner = owner;
                h.mtime = 983783223;
                const std::vector<uint8_t> b = BuildHeader(h);
                const size_t total = b[0] | (b[1] << 8);
                ASSERT_EQ(total, b.size());
                ASSERT_NE(total & 0xFF, 0u) << n;
                // Walk the chain: a 0x54 only where the size would otherwise end in 0x00.
                bool has54 = false;
                size_t pos = 26, next = b[24] | (b[25] << 8);
                while (next) {
                    ASSERT_LE(pos + next, b.size());
                    if (b[pos] == 0x54) {
                        has54 = true;
                        EXPECT_EQ(std::vector<uint8_t>(b.begin() + pos + 1, b.begin() + pos + 5),
                                  std::vector<uint8_t>(b.begin() + 15, b.begin() + 19));
                    }
                    const size_t after = b[pos + next - 2] | (b[pos + next - 1] << 8);
                    pos += next;
                    next = after;
                }
                EXPECT_EQ(pos, b.size()) << "no padding byte";
                if (has54) {
                    EXPECT_EQ((b.size() - 7) & 0xFF, 0u) << n;
                }
                grown += has54;
            }
    EXPECT_GE(grown, 8);
}

// Data shapes that exercise the coder: each must decode to itself and satisfy the readers'
// rules that the test decoder checks.
TEST(UnlhaLh5EncoderTest, RoundTripsThroughTheTestDecoder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte", {'x'}});
    cases.push_back({"ten equal", std::vector<uint8_t>(10, 'a')});
    cases.push_back({"1000 x a", std::vector<uint8_t>(1000, 'a')});
    cases.push_back({"zeros over several segments", std::vector<uint8_t>(700000, 0)});
    // The last segment is whole 256-byte matches at distance 1: one symbol in each table,
    // a block that would be only 52 bits long.
    cases.push_back({"zeros ending in a one-symbol block",
                     std::vector<uint8_t>(2 * Lh5SegmentCoder::kSegmentSize + Lh5SegmentCoder::kMinTail + 4096, 0)});
    cases.push_back({"text", text(200000, 1)});
    cases.push_back({"text over segments", text(900000, 2)});
    cases.push_back({"random", randomBytes(70000, 3)});
    cases.push_back({"four-letter alphabet", randomBytes(100000, 4, 4)});
    {
        // A block repeated at exactly the window's distance, and one just beyond it.
        std::vector<uint8_t> a = randomBytes(8192, 5), b = randomBytes(8193, 6);
        std::vector<uint8_t> d = a;
        d.insert(d.end(), a.begin(), a.end());
        d.insert(d.end(), b.begin(), b.end());
        d.insert(d.end(), b.begin(), b.end());
        cases.push_back({"window edge", d});
    }
    {
        // Long matches: 300-byte runs and long repeats at short distances.
        std::vector<uint8_t> d;
        std::vector<uint8_t> r = randomBytes(1000, 7);
        for (int i = 0; i < 50; ++i) {
            d.insert(d.end(), 300, static_cast<uint8_t>(i));
            d.insert(d.end(), r.begin(), r.end());
        }
        cases.push_back({"long matches", d});
    }
    {
        // Random segment followed by a tail of zeros: the last block alone would be tiny.
        std::vector<uint8_t> d = randomBytes(Lh5SegmentCoder::kSegmentSize, 8);
        d.insert(d.end(), Lh5SegmentCoder::kMinTail + 1, 0);
        cases.push_back({"random then zeros", d});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packed = encode(c.data);
        std::vector<uint8_t> back;
        std::string why;
        if (packed.size() < 8) continue;  // the archiver stores these; see ArchiveTest
        ASSERT_TRUE(lh5test::Decode(packed, c.data.size(), back, why)) << why;
        EXPECT_TRUE(back == c.data);
        // Fed in pieces, the same bytes.
        EXPECT_TRUE(encode(c.data, 7) == packed);
        // The plain parse makes the stream the vector one makes (where the processor has one).
        Lh5SegmentCoder::AllowVectorParse(false);
        const std::vector<uint8_t> plain = encode(c.data);
        Lh5SegmentCoder::AllowVectorParse(true);
        EXPECT_TRUE(plain == packed);
    }
}

// Small members whose last codes are short (skewed bytes, small alphabets): some readers peek
// min(longest code, 10) bits for every symbol, so the padding after the last ones must cover
// that peek. The test decoder checks it, and unar, where installed, reads them all.
TEST(UnlhaLh5EncoderTest, SmallMembersLeaveRoomForTheLastPeek) {
    std::mt19937 rng(21);
    static const uint8_t skew[] = {0, 0, 0, 0, 1, 255, 0, 0, 7};
    testsupport::TempDir dir("encoder-test");
    std::vector<uint8_t> archive;
    std::vector<std::vector<uint8_t>> members;
    for (int i = 0; i < 600; ++i) {
        std::vector<uint8_t> d(16 + rng() % 3000);
        const int kind = i % 3;
        for (auto& b : d)
            b = kind == 0 ? skew[rng() % 9] : kind == 1 ? "ab \n"[rng() % 4] : static_cast<uint8_t>('a' + rng() % 20);
        const std::vector<uint8_t> packed = encode(d);
        if (packed.size() < 8 || packed.size() >= d.size()) continue;
        std::vector<uint8_t> back;
        std::string why;
        ASSERT_TRUE(lh5test::Decode(packed, d.size(), back, why)) << i << ": " << why;
        ASSERT_TRUE(back == d) << i;
        MemberHeader h;
        h.path = "m" + std::to_string(members.size());
        h.mode = 0100644;
        h.originalSize = static_cast<uint32_t>(d.size());
        h.compressedSize = static_cast<uint32_t>(packed.size());
        h.crc = Crc16::Of(d.data(), d.size());
        const std::vector<uint8_t> hdr = BuildHeader(h);
        archive.insert(archive.end(), hdr.begin(), hdr.end());
        archive.insert(archive.end(), packed.begin(), packed.end());
        members.push_back(d);
    }
    archive.push_back(0);
    ASSERT_GT(members.size(), 500u);
    if (std::system("command -v unar >/dev/null 2>&1") != 0) return;
    ASSERT_TRUE(testsupport::WriteFile(dir / "a.lzh", std::string(archive.begin(), archive.end())));
    const std::string cmd = "unar -q -D -o '" + (dir / "x") + "' '" + (dir / "a.lzh") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(testsupport::ReadFile(dir / ("x/m" + std::to_string(i))),
                  std::string(members[i].begin(), members[i].end()))
            << i;
}

TEST(UnlhaLh5EncoderTest, CompressesWhatItShould) {
    EXPECT_LT(encode(std::vector<uint8_t>(1000, 'a')).size(), 20u);
    EXPECT_LT(encode(std::vector<uint8_t>(1 << 20, 0)).size(), 1000u);
    const std::vector<uint8_t> t = text(500000, 9);
    EXPECT_LT(encode(t).size(), t.size() / 2);
}

// What is coded as literals or stored: bytes that neither byte statistics nor repeats within
// the window would shrink.
TEST(UnlhaLh5EncoderTest, TellsIncompressibleSegments) {
    auto repeated = [](size_t block, size_t n) {
        const std::vector<uint8_t> r = randomBytes(block, 5);
        std::vector<uint8_t> v;
        while (v.size() < n) v.insert(v.end(), r.begin(), r.end());
        v.resize(n);
        return v;
    };
    auto withRun = [](std::vector<uint8_t> v, size_t at, size_t len) {
        std::copy(v.begin() + static_cast<long>(at - 2000), v.begin() + static_cast<long>(at - 2000 + len),
                  v.begin() + static_cast<long>(at));
        return v;
    };
    const size_t seg = Lh5SegmentCoder::kSegmentSize;
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        bool incompressible;
    } cases[] = {
        {"random", randomBytes(seg, 1), true},
        {"random, a short segment", randomBytes(5000, 2), true},
        {"under 1 KiB", randomBytes(1000, 3), false},
        {"text", text(seg, 4), false},
        // 250 values take 7.98 bits a byte at best; 230 values 7.85, under 98.5 %.
        {"250 byte values", randomBytes(seg, 6, 250), true},
        {"230 byte values", randomBytes(seg, 7, 230), false},
        {"a random KiB over and over", repeated(1024, seg), false},
        {"random 9 KiB over and over (beyond the window)", repeated(9 * 1024, seg), true},
        {"random with 300 bytes repeated near the end", withRun(randomBytes(seg, 8), seg - 3000, 300), false},
        {"random with 300 bytes repeated at the start", withRun(randomBytes(seg, 9), 2000, 300), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lh5SegmentCoder::LooksIncompressible(c.data.data(), c.data.size()), c.incompressible) << c.what;
}

TEST(UnlhaCommandLineTest, ReadsTheLinesTheProgramBuilds) {
    Command c;
    std::string why;
    ASSERT_TRUE(ParseCommandLine("a -d1 \"/tmp/d/x.lzh\" \"/home/u/src\\\" ", c, &why)) << why;
    EXPECT_EQ(c.verb, Command::Create);
    EXPECT_EQ(c.archive, "/tmp/d/x.lzh");
    EXPECT_EQ(c.source, "/home/u/src");
    EXPECT_TRUE(c.excludes.empty());

    ASSERT_TRUE(ParseCommandLine("f -d1 \"/tmp/d/x.lzh\" \"/home/u/src\\\"  -jx*.tmp -jx*\\*.tmp -jx*\\*\\*.tmp",
                                 c, &why))
        << why;
    EXPECT_EQ(c.verb, Command::Freshen);
    EXPECT_EQ(c.excludes, (std::vector<std::string>{"*.tmp", "*\\*.tmp", "*\\*\\*.tmp"}));

    // Names with blanks, quotes and Japanese text; an extension with a blank stays whole.
    ASSERT_TRUE(ParseCommandLine("a -d1 \"/tmp/my dir/x\"y.lzh\" \"/home/u/日本 語\\\"  -jx*.my ext -jx*.bak", c, &why))
        << why;
    EXPECT_EQ(c.archive, "/tmp/my dir/x\"y.lzh");
    EXPECT_EQ(c.source, "/home/u/日本 語");
    EXPECT_EQ(c.excludes, (std::vector<std::string>{"*.my ext", "*.bak"}));
}

TEST(UnlhaCommandLineTest, RefusesWhatItCannotRead) {
    const char* bad[] = {
        "",
        "   ",
        "x -d1 \"/a.lzh\" \"/b\\\" ",
        "a",
        "a -d1 \"/a.lzh\"",
        "a -d1 \"/a.lzh\" \"/b\\",
        "a -zz \"/a.lzh\" \"/b\\\" ",
        "a -d1 \"/a.lzh\" \"/b\\\" extra",
        "a -d1 \"/a.lzh\" \"/b\\\" -jx",
        "a -d1 \"\" \"/b\\\" ",
    };
    for (const char* line : bad) {
        Command c;
        std::string why;
        EXPECT_FALSE(ParseCommandLine(line, c, &why)) << line;
        EXPECT_FALSE(why.empty()) << line;
    }
    Command c;
    EXPECT_FALSE(ParseCommandLine(nullptr, c, nullptr));
}

TEST(UnlhaPatternTest, StarStaysWithinOneLevelAndCaseIsIgnored) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    } cases[] = {
        {"*.tmp", "a.tmp", true},
        {"*.tmp", "A.TMP", true},
        {"*.tmp", "a.tmp.x", false},
        {"*.tmp", "d/a.tmp", false},
        {"*\\*.tmp", "d/a.tmp", true},
        {"*\\*.tmp", "D/X.Tmp", true},
        {"*\\*.tmp", "a.tmp", false},
        {"*\\*.tmp", "d/e/a.tmp", false},
        {"*\\*\\*.tmp", "d/e/a.tmp", true},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.t?p", "x.tmp", true},
        {"*.tmp", ".tmp", true},
        {"*.<nothing>", "noext", true},
        {"*.<NOTHING>", "Makefile", true},
        {"*.<nothing>", "a.txt", false},
        {"*.<nothing>", ".bashrc", false},
        {"*.<nothing>", "trailing.", false},
        {"*.<nothing>", "d/noext", false},
        {"*\\*.<nothing>", "d.x/noext", true},
        {"*\\*.<nothing>", "noext", false},
        {"*.<nothing>", "a.<nothing>", true},
        {"*.日本", "ファイル.日本", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(UnlhaReportTest, StaysWithinTheBufferAndKeepsTheProblems) {
    Report r;
    for (int i = 0; i < 200; ++i) r.Member("stored", "-lh5-", 1000, 500, "dir/file" + std::to_string(i) + ".txt");
    r.Problem("Left out (4 GiB or more): big.bin");
    r.Summary("200 members written");
    const std::string full = r.Text();

    for (unsigned long size : {1ul, 2ul, 10ul, 100ul, 1024ul, 100000ul}) {
        std::vector<char> buf(size + 16, '#');
        r.WriteTo(buf.data(), size);
        const size_t len = std::strlen(buf.data());
        ASSERT_LT(len, size);
        for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '#') << "overrun at " << size;
        if (size >= 1024) {
            EXPECT_NE(std::string(buf.data()).find("big.bin"), std::string::npos);
            EXPECT_NE(std::string(buf.data()).find("200 members written"), std::string::npos);
        }
        if (size == 100000) {
            EXPECT_EQ(std::string(buf.data()), full);
        }
    }
    r.WriteTo(nullptr, 100);  // must not crash
    char one = '#';
    r.WriteTo(&one, 0);
    EXPECT_EQ(one, '#');

    // A cut never splits a UTF-8 character.
    Report j;
    j.Summary("日本語日本語日本語");
    for (unsigned long size = 1; size <= 28; ++size) {
        std::vector<char> buf(size);
        j.WriteTo(buf.data(), size);
        std::string s(buf.data());
        EXPECT_EQ(s.size() % 3, 0u) << size;
    }
}
