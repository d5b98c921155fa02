/*
 * Tests an archive's members by decoding their data and comparing checksums, without writing
 * anything out. ReadArchive lists the members through OldArchive; CheckMember takes one of them
 * and opens the archive again by path, so the two share no open handle. Stored data goes straight
 * to the CRC. For compressed data BitReader hands out bits from the member's byte range, Huffman
 * turns them into symbols, and DecodeLz rebuilds the bytes in a ring buffer on their way to the
 * CRC.
 */
#include "lha/MemberCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "lha/Crc16.h"

namespace lha {

namespace {

class File {
public:
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // A failed fstat gives 0, the same as an empty file.
    std::uint64_t Size() const {
        struct stat st {};
        return fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // Exactly n bytes at offset, or false.
    bool Read(std::uint64_t offset, void* buf, std::size_t n) const {
        auto* p = static_cast<unsigned char*>(buf);
        while (n > 0) {
            ssize_t r = pread(fd_, p, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
            offset += static_cast<std::uint64_t>(r);
        }
        return true;
    }

private:
    int fd_;
};

// Bits of a member's data, most significant first, read through a buffer.
class BitReader {
public:
    BitReader(const File& f, std::uint64_t offset, std::uint64_t size) : f_(f), offset_(offset), left_(size) {}
    // n <= 16 bits; past the data's end come zero bits (see Overrun).
    unsigned Get(int n) {
        // New bytes enter at the bottom, so the lowest count_ bits of bits_ are the unread ones.
        // With count_ 3 and n 5, one byte is loaded, count_ goes to 11 and then 6, and the shift
        // by 6 brings the five wanted bits down.
        while (count_ < n) {
            bits_ = (bits_ << 8) | Byte();
            count_ += 8;
        }
        count_ -= n;
        return static_cast<unsigned>((bits_ >> count_) & ((1u << n) - 1));
    }
    unsigned Peek16() {
        // Nothing is consumed here; Skip does that once the code's length is known. Near the end
        // of the data this loads pad bytes that no code may need.
        while (count_ < 16) {
            bits_ = (bits_ << 8) | Byte();
            count_ += 8;
        }
        return static_cast<unsigned>((bits_ >> (count_ - 16)) & 0xFFFF);
    }
    // The n bits must already be loaded, as they are after Peek16 for up to 16.
    void Skip(int n) { count_ -= n; }
    // Whether bits past the data's end were taken: a look-ahead may read
    // past it, a code may not.
    bool Overrun() const { return pad_ * 8 > static_cast<std::uint64_t>(count_); }
    bool failed = false;

private:
    unsigned Byte() {
        if (pos_ == len_) {
            if (left_ == 0) {
                // Pad bytes are loaded last, so they are untouched while count_ still covers them.
                // With two of them and count_ 16 nothing is overrun; after Skip(5) only 11 bits
                // are left, fewer than 16, and Overrun is true.
                if (pad_ < 8) ++pad_;  // the count of pad bits in hand never exceeds 64
                return 0;
            }
            // Bounded by left_, so that the bytes after this member are not taken for its data.
            len_ = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof buf_));
            if (!f_.Read(offset_, buf_, len_)) {
                failed = true;
                left_ = 0;
                len_ = 0;
                return 0;
            }
            offset_ += len_;
            left_ -= len_;
            pos_ = 0;
        }
        return buf_[pos_++];
    }
    // A reference: the File has to outlive the reader.
    const File& f_;
    std::uint64_t offset_, left_;
    unsigned char buf_[65536];
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    std::uint64_t pad_ = 0;
};

// A canonical Huffman table of code lengths up to 16. Codes of up to ten
// bits come from a look-up table; longer ones are found by length from the
// canonical first code of each length. A single-symbol table takes no bits.
class Huffman {
public:
    // Codes are given out by length and, within a length, by symbol. Lengths 1, 2, 2 give 0, 10
    // and 11, as first_[2] is (0 + 1) << 1 = 2. A set that leaves codes unused is accepted; Decode
    // returns -1 for those.
    bool Build(const std::vector<unsigned char>& lengths) {
        // Tables are reused from block to block, and a symbol left by Single would win over the
        // new codes.
        single_ = -1;
        std::fill(std::begin(count_), std::end(count_), 0);
        for (unsigned char l : lengths) {
            if (l > 16) return false;
            ++count_[l];
        }
        count_[0] = 0;
        unsigned code = 0, index = 0;
        for (int len = 1; len <= 16; ++len) {
            first_[len] = code;
            offset_[len] = index;
            code = (code + count_[len]) << 1;
            index += count_[len];
        }
        // Symbols in code order; offset_[len] is where those of one length begin.
        sorted_.assign(index, 0);
        unsigned next[17];
        std::copy(std::begin(offset_), std::end(offset_), std::begin(next));
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0) sorted_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
        // Over-full: a code that cannot be.
        if (index > 0 && first_[16] + count_[16] > (1u << 16)) return false;
        // This has to follow the over-full check: of three codes of length 1, the third would
        // start at 2 << 9 = 1024, past the end of fast_.
        std::fill(std::begin(fast_), std::end(fast_), Entry{0, 0});
        for (int len = 1; len <= kFast; ++len)
            for (unsigned j = 0; j < count_[len]; ++j) {
                // A short code fills each entry that begins with it: 10, of length 2, fills 2 << 8
                // = 512 to 767.
                const unsigned c = (first_[len] + j) << (kFast - len);
                for (unsigned k = 0; k < (1u << (kFast - len)); ++k)
                    fast_[c + k] = Entry{sorted_[offset_[len] + j], static_cast<std::uint8_t>(len)};
            }
        return true;
    }
    void Single(unsigned symbol) { single_ = static_cast<int>(symbol); }
    // -1 for a code that is not in the table.
    int Decode(BitReader& in) const {
        if (single_ >= 0) return single_;
        const unsigned v = in.Peek16();
        const Entry e = fast_[v >> (16 - kFast)];
        if (e.length != 0) {
            in.Skip(e.length);
            return e.symbol;
        }
        for (int len = kFast + 1; len <= 16; ++len) {
            const unsigned code = v >> (16 - len);
            // The subtraction is unsigned, so a code below first_[len] wraps to a large value and
            // fails the same test as one too high.
            if (code - first_[len] < count_[len]) {
                in.Skip(len);
                return sorted_[offset_[len] + code - first_[len]];
            }
        }
        return -1;
    }

private:
    static constexpr int kFast = 10;
    struct Entry {
        std::uint16_t symbol;
        std::uint8_t length;
    };
    Entry fast_[1 << kFast];
    unsigned count_[17] = {}, first_[17] = {}, offset_[17] = {};
    std::vector<std::uint16_t> sorted_;
    int single_ = -1;
};

// A length of the temp and position tables: 3 bits, 7 and more in unary.
unsigned ReadLength(BitReader& in) {
    // The bits 111 110 give 7 + 2 = 9. Counting stops at 17, which the caller rejects.
    unsigned len = in.Get(3);
    if (len == 7)
        while (in.Get(1) == 1 && len < 17) ++len;
    return len;
}

bool ReadSmallTable(BitReader& in, int symbols, int countBits, int skipAt, Huffman& table) {
    const unsigned n = in.Get(countBits);
    // A count of 0 means a table of one symbol, whose number follows in place of the lengths.
    if (n == 0) {
        table.Single(in.Get(countBits));
        return true;
    }
    if (n > static_cast<unsigned>(symbols)) return false;
    std::vector<unsigned char> lengths(static_cast<std::size_t>(symbols), 0);
    for (unsigned i = 0; i < n;) {
        const unsigned len = ReadLength(in);
        if (len > 16) return false;
        lengths[i++] = static_cast<unsigned char>(len);
        // After the temp table's third length, two bits say how many further symbols stay at 0. A
        // jump past n just ends the loop. The position table passes -1, which i never equals.
        if (static_cast<int>(i) == skipAt) i += in.Get(2);
    }
    return table.Build(lengths);
}

bool ReadCodeTable(BitReader& in, const Huffman& temp, Huffman& table) {
    const unsigned n = in.Get(9);
    if (n == 0) {
        table.Single(in.Get(9));
        return true;
    }
    if (n > 510) return false;
    std::vector<unsigned char> lengths(510, 0);
    for (unsigned i = 0; i < n;) {
        const int t = temp.Decode(in);
        if (t < 0) return false;
        if (t <= 2) {
            // Symbol 0 leaves one code unused, 1 a run of 3 to 18 and 2 a run of 20 to 531. A run
            // past n ends the loop with nothing written.
            const unsigned zeros = t == 0 ? 1 : t == 1 ? 3 + in.Get(4) : 20 + in.Get(9);
            i += zeros;  // already zero
        } else {
            // A temp table of one symbol may name any 5-bit value.
            if (t - 2 > 16) return false;
            lengths[i++] = static_cast<unsigned char>(t - 2);
        }
    }
    return table.Build(lengths);
}

// -lh4- to -lh7-: the same stream with windows of 4 to 64 KiB.
bool DecodeLz(BitReader& in, int windowBits, std::uint64_t size, Crc16& crc, std::string& error) {
    // -lh4- is read with -lh5-'s tables.
    const int np = std::max(14, windowBits + 1), pbit = windowBits <= 13 ? 4 : 5;
    const std::size_t window = std::size_t{1} << windowBits;
    // A match may reach back before the first byte of the data, where it finds these spaces.
    std::vector<unsigned char> ring(window, ' ');
    std::size_t at = 0;
    std::uint64_t done = 0;
    unsigned char out[65536];
    std::size_t pending = 0;
    // Each byte goes into the ring for later matches and into out, which only gathers bytes for
    // the CRC.
    auto put = [&](unsigned char c) {
        ring[at] = c;
        at = (at + 1) & (window - 1);
        out[pending++] = c;
        if (pending == sizeof out) {
            crc.Update(out, pending);
            pending = 0;
        }
        ++done;
    };
    Huffman temp, codes, positions;
    while (done < size) {
        unsigned blockCodes = in.Get(16);
        if (blockCodes == 0) return error = "empty block", false;
        // The order is the stream's: the temp table decodes the lengths of the code table and so
        // comes first.
        if (!ReadSmallTable(in, 19, 5, 3, temp) || !ReadCodeTable(in, temp, codes) ||
            !ReadSmallTable(in, np, pbit, -1, positions))
            return error = "bad table", false;
        for (; blockCodes > 0 && done < size; --blockCodes) {
            const int c = codes.Decode(in);
            if (c < 0) return error = "bad code", false;
            if (c < 256) {
                put(static_cast<unsigned char>(c));
                continue;
            }
            // Code 256 stands for 3 bytes and 509 for 256.
            const unsigned length = static_cast<unsigned>(c) - 253;
            const int k = positions.Decode(in);
            if (k < 0) return error = "bad position code", false;
            // Position codes 0 and 1 are the value itself; above that k gives the top bit and k -
            // 1 bits follow, so 5 covers 16 to 31.
            const unsigned v = k < 2 ? static_cast<unsigned>(k) : (1u << (k - 1)) + in.Get(k - 1);
            // A value of 0 means the byte just written: with at 0 and a window of 8192, from is
            // 8191.
            std::size_t from = (at + window - v - 1) & (window - 1);
            for (unsigned i = 0; i < length && done < size; ++i) {
                // One byte at a time, because a match may overlap its own output: value 0 with
                // length 3 repeats the last byte three times.
                put(ring[from]);
                from = (from + 1) & (window - 1);
            }
        }
        // Tested once a block, which has at most 65535 codes. Wrong bytes may have reached the CRC
        // by then, but the caller stops at false before comparing it.
        if (in.failed) return error = "read error", false;
        if (in.Overrun()) return error = "data cut off", false;
    }
    // The last bytes, fewer than a full buffer, have not been summed yet.
    crc.Update(out, pending);
    return true;
}

}  // namespace

bool ReadArchive(const std::string& path, std::vector<OldMember>& members, std::string& error) {
    members.clear();
    File f(path);
    if (!f.IsOpen()) return error = std::strerror(errno), false;
    OldArchive archive;
    if (!archive.Read(f.Fd(), f.Size(), &error)) return false;
    members = std::move(archive.members);
    return true;
}

bool CheckMember(const std::string& archivePath, const OldMember& m, std::string& error) {
    if (!m.broken.empty()) return error = m.broken, false;
    const MemberHeader& member = m.h;
    // These pass on their header alone, before the archive is opened.
    if (member.isDirectory || member.isLink) return true;
    File f(archivePath);
    if (!f.IsOpen()) return error = std::strerror(errno), false;
    Crc16 crc;
    if (member.method == "-lh0-") {
        // Stored data is its own output, so both sizes have to agree.
        if (member.compressedSize != member.originalSize) return error = "sizes differ", false;
        unsigned char buf[65536];
        for (std::uint64_t off = 0; off < member.compressedSize;) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(sizeof buf, member.compressedSize - off));
            if (!f.Read(m.dataOffset + off, buf, n)) return error = "data cut off", false;
            crc.Update(buf, n);
            off += n;
        }
    } else {
        int windowBits = 0;
        if (member.method == "-lh4-") windowBits = 12;
        if (member.method == "-lh5-") windowBits = 13;
        if (member.method == "-lh6-") windowBits = 15;
        if (member.method == "-lh7-") windowBits = 16;
        // Still 0 when none of the names above matched.
        if (windowBits == 0) return error = "unknown method " + member.method, false;
        // The reader holds a 64 KiB buffer; on the heap it does not add to the one DecodeLz has on
        // the stack.
        auto in = std::make_unique<BitReader>(f, m.dataOffset, member.compressedSize);
        if (!DecodeLz(*in, windowBits, member.originalSize, crc, error)) return false;
    }
    if (crc.Value() != member.crc) return error = "CRC mismatch", false;
    return true;
}

}  // namespace lha
