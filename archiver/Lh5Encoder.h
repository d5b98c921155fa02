#pragma once
// The -lh5- encoder: LZSS over an 8 KiB window, static Huffman blocks.
//
// A member's data is cut into segments at fixed offsets. Each segment is parsed and coded on
// its own, with the 8 KiB before it as history, so segments of one member can be coded on
// different threads and the stream is the same whatever the number of threads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archiver/BitWriter.h"
#include "archiver/ByteSink.h"

namespace unlha {

struct Lh5Tables;

struct Lh5Params {
    int chainLimit = 40;   // hash-chain candidates looked at per position
    int niceLength = 48;    // a match this long is taken without searching inside it
    int passes = 1;        // optimal-parse passes: the first priced from a lazy parse, each
                           // further one from the pass before
};

class Lh5SegmentCoder {
public:
    static constexpr size_t kWindow = 8192;
    // Small enough that a coder's working memory (some 40 bytes a byte of segment) times the
    // threads stays within the library's memory bound.
    static constexpr size_t kSegmentSize = 64 * 1024;
    // A segment never leaves less than this behind: a short final block would upset readers
    // that refill a 64-bit cache before each block.
    static constexpr size_t kMinTail = 16 * 1024;

    explicit Lh5SegmentCoder(const Lh5Params& params = Lh5Params()) : params_(params) {}

    // Length of the segment that starts when `remaining` bytes of the member are left.
    static size_t SegmentLength(uint64_t remaining) {
        return remaining <= kSegmentSize + kMinTail ? static_cast<size_t>(remaining) : kSegmentSize;
    }

    // Codes data[0, len) and appends the bits to out. The dictLen (<= kWindow) bytes before
    // data are history that matches may reach into. lastSegment: the member ends here.
    // A segment that starts on a byte edge ends on one, or, as the member's last, padded so
    // that every reader can decode its last symbols. False when no encoding ends so (not
    // seen in practice): the caller then stores the member.
    bool encode(const uint8_t* data, size_t dictLen, size_t len, bool lastSegment, BitWriter& out);

    // The same for data coded as literals alone, with no search (data found incompressible
    // in a member that is packed all the same).
    bool encodeLiterals(const uint8_t* data, size_t len, bool lastSegment, BitWriter& out);

    // Whether data will not shrink: byte statistics near 8 bits a byte and hardly a repeat.
    static bool LooksIncompressible(const uint8_t* data, size_t len);

    // Whether the parse may use the processor's vector units where it has them (the default);
    // the stream is the same either way, which the tests check.
    static void AllowVectorParse(bool allow);

private:
    struct Block {
        size_t begin, end;  // code indexes
        uint32_t freqC[510];
        uint32_t freqP[14];
        uint64_t cost;
    };

    void findMatches(const uint8_t* buf, size_t dictLen, size_t total);
    void parse(const uint8_t* buf, size_t dictLen, size_t len);
    void greedyCounts(const uint8_t* data, size_t len, uint32_t* fc, uint32_t* fp) const;
    void priceFromCounts(const uint32_t* fc, const uint32_t* fp);
    void splitBlocks();
    void countBlock(Block& blk) const;
    struct TailSymbol {
        bool inC = true;  // of the c table, else of the position table
        int sym = 0;
    };
    int tailNeed(const Lh5Tables& t, const Block& b, TailSymbol* worst) const;
    bool writeBlocks(bool lastSegment, BitWriter& out);
    void writeBlock(const Block& b, const Lh5Tables& t, BitWriter& out) const;

    Lh5Params params_;
    std::vector<uint32_t> head_, head3_, prev_;
    uint32_t base_ = 0;  // where this segment's positions start in the tables (see findMatches)
    std::vector<uint32_t> matches_, matchStart_;
    // Per position: cost << 32 | choice (0 a literal, else length << 13 | distance - 1).
    std::vector<uint64_t> node_;
    std::vector<uint16_t> sym_, dist_;  // codes: symbol 0..509; distance - 1 for matches
    std::vector<Block> blocks_;
    uint32_t litPrice_[256], lenPrice_[257], distPrice_[14];
};

// Streams one member: bytes in, the finished -lh5- stream out to a sink.
class Lh5Encoder {
public:
    explicit Lh5Encoder(ByteSink& sink, const Lh5Params& params = Lh5Params());
    bool write(const void* data, size_t size);
    // Codes what is left and pads the last byte; false if the sink refused bytes.
    bool finish();
    uint64_t bytesWritten() const { return written_; }
    // Whether every segment ended where it must (see Lh5SegmentCoder::encode).
    bool endsWell() const { return endsWell_; }

private:
    bool codeSegment(size_t len, bool last);
    bool drain();

    ByteSink& sink_;
    Lh5SegmentCoder coder_;
    std::vector<uint8_t> buf_;  // history (up to kWindow) then pending bytes
    size_t history_ = 0;
    BitWriter bits_;
    uint64_t written_ = 0;
    bool ok_ = true;
    bool endsWell_ = true;
};

}  // namespace unlha
