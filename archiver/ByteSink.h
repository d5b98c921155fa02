#pragma once
// Where encoded bytes go: a file, a buffer, or a test's probe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Returns false when the bytes could not be taken; the caller stops.
    virtual bool write(const void* data, size_t size) = 0;
};

class VectorSink : public ByteSink {
public:
    bool write(const void* data, size_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    std::vector<uint8_t> bytes;
};

}  // namespace unlha
