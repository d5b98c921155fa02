#pragma once
// MSB-first bit string, the bit order of the -lh5- stream.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace unlha {

class BitWriter {
public:
    // Appends the low n bits of v (n <= 32), top bit first.
    void put(uint32_t v, unsigned n) {
        acc_ = (acc_ << n) | (v & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
        fill_ += n;
        while (fill_ >= 8) {
            fill_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> fill_));
        }
    }

    // Appends all bits of another string.
    void append(const BitWriter& other) {
        for (uint8_t b : other.bytes_) put(b, 8);
        if (other.fill_) put(static_cast<uint32_t>(other.acc_), other.fill_);
    }

    uint64_t bitCount() const { return static_cast<uint64_t>(bytes_.size()) * 8 + fill_; }

    // Whole bytes written so far; the partial byte stays behind.
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    unsigned pendingBits() const { return fill_; }

    // Pads the last byte with zero bits.
    void flushByte() {
        if (fill_) put(0, 8 - fill_);
    }

    void reserve(size_t n) { bytes_.reserve(n); }

    // A field for putMany: the low n bits of v (n <= 56, no bits set above them).
    struct Field {
        uint64_t v;
        unsigned n;
    };

    // Appends count fields, field(i) giving the i-th: the bulk of a block. Each field is one
    // 64-bit store into a buffer on the stack, with no masking, and the buffer goes to the
    // bytes when it fills and at the end.
    template <class F>
    void putMany(size_t count, F&& field) {
        constexpr size_t kBuffer = 4096;
        uint8_t buf[kBuffer];
        uint64_t acc = acc_;
        unsigned fill = fill_;
        size_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            const Field f = field(i);
            acc = acc << f.n | f.v;
            fill += f.n;
            // The pending bits at the top: whole bytes and the partial one, where the next
            // store starts. (With nothing pending the store is dead, not read.)
            uint64_t word = acc << ((64 - fill) & 63);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            std::memcpy(buf + at, &word, 8);
            at += fill >> 3;
            fill &= 7;
            if (at > kBuffer - 8) {
                bytes_.insert(bytes_.end(), buf, buf + at);
                at = 0;
            }
        }
        bytes_.insert(bytes_.end(), buf, buf + at);
        acc_ = acc;
        fill_ = fill;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;
    unsigned fill_ = 0;
};

}  // namespace unlha
