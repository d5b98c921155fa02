#pragma once
// MSB-first bit string, the bit order of the -lh5- stream.

#include <cstddef>
#include <cstdint>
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

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;
    unsigned fill_ = 0;
};

}  // namespace unlha
