// The archive's file sink: whatever mix of small and large writes, pieces, headers written
// again and truncations, the file ends up holding exactly the stream it was given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "archiver/FileSink.h"
#include "tests/support/TestFiles.h"

using namespace unlha;

namespace {

// The generator is shared by reference, so each call also moves on the sequence that picks the
// next operations.
std::vector<uint8_t> bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

}  // namespace

// A vector mirrors what each operation should leave in the file; the position is compared after
// each one, the bytes once the descriptor is closed. std::mt19937 gives the same numbers on each
// platform, so the seed and op of a failure are enough to replay it.
TEST(UnlhaFileSinkTest, FileHoldsTheStreamWhateverTheWrites) {
    const size_t sizes[] = {0, 1, 53, 4096, 32767, 32768, 65535, 65536, 65537, 70000, 262197, (1u << 20) + 5};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        testsupport::TempDir dir("sink-test");
        const std::string path = dir / "out";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::mt19937 rng(seed);
        std::vector<uint8_t> model;
        {
            // The inner scope ends the sink before the test closes the descriptor it opened
            // itself.
            FileSink sink(fd);
            for (int op = 0; op < 200; ++op) {
                // Of ten values, 0 to 3 write, 4 to 6 write pieces, 7 and 8 overwrite and 9
                // truncates. While the model is empty, 7 to 9 do nothing.
                const int kind = static_cast<int>(rng() % 10);
                if (kind < 4) {
                    const auto b = bytes(rng, sizes[rng() % std::size(sizes)]);
                    ASSERT_TRUE(sink.write(b.data(), b.size()));
                    model.insert(model.end(), b.begin(), b.end());
                } else if (kind < 7) {  // a header and a member's segments
                    std::vector<std::vector<uint8_t>> parts;
                    std::vector<iovec> pieces;
                    for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n)
                        parts.push_back(bytes(rng, sizes[rng() % std::size(sizes)]));
                    // The pieces only point into parts, which is complete by now and outlives the
                    // writePieces call.
                    for (auto& p : parts) {
                        pieces.push_back({p.data(), p.size()});
                        model.insert(model.end(), p.begin(), p.end());
                    }
                    ASSERT_TRUE(sink.writePieces(pieces));
                } else if (kind < 9 && !model.empty()) {  // a header given its sizes, near the end or anywhere
                    const size_t back = std::min<size_t>(model.size(), rng() % 3 ? 300000 : model.size());
                    const size_t at = model.size() - 1 - rng() % back;
                    // The length is capped at what follows at, because writeAt refuses to go past
                    // the end: with 100 bytes held and at 95, at most 5 are replaced.
                    const auto b = bytes(rng, std::min<size_t>(model.size() - at, 1 + rng() % 40));
                    ASSERT_TRUE(sink.writeAt(at, b));
                    std::copy(b.begin(), b.end(), model.begin() + static_cast<long>(at));
                } else if (!model.empty()) {  // a member stored instead: cut back a little or far
                    const size_t back = std::min<size_t>(model.size(), rng() % 2 ? 70000 : model.size());
                    // The + 1 lets the cut fall anywhere from the present end, which removes
                    // nothing, down to back bytes before it.
                    const size_t at = model.size() - rng() % (back + 1);
                    ASSERT_TRUE(sink.truncateTo(at));
                    model.resize(at);
                }
                ASSERT_EQ(sink.position(), model.size()) << "seed " << seed << " op " << op;
            }
            ASSERT_TRUE(sink.write("\0", 1));
            model.push_back(0);
            ASSERT_TRUE(sink.flush());
            sink.finishWriteback();
        }
        close(fd);
        const std::string got = testsupport::ReadFile(path);
        // This has to stop the test on a mismatch, since std::equal below reads as many bytes from
        // got as the model has.
        ASSERT_EQ(got.size(), model.size()) << "seed " << seed;
        EXPECT_TRUE(std::equal(model.begin(), model.end(), got.begin(),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
            << "seed " << seed;
    }
}

TEST(UnlhaFileSinkTest, RefusesToWritePastWhatItHolds) {
    testsupport::TempDir dir("sink-test");
    const std::string path = dir / "out";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        FileSink sink(fd);
        ASSERT_TRUE(sink.write("abcdef", 6));
        // Bytes 4 to 6 would be replaced, but only 0 to 5 exist.
        EXPECT_FALSE(sink.writeAt(4, std::vector<uint8_t>(3, 'x')));
        EXPECT_FALSE(sink.write("g", 1));  // the first error stays
    }
    {
        // A new sink is needed here, as the first one keeps its error.
        FileSink sink(fd);
        ASSERT_TRUE(sink.write("abcdef", 6));
        EXPECT_FALSE(sink.truncateTo(7));
    }
    close(fd);
}
