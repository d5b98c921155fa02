#pragma once

namespace platform {

// Outcome of an operation on a file: ok, or the OS error (errno) for the
// caller to map.
struct FsResult {
    bool ok = true;
    int error = 0;

    static FsResult Success() { return {}; }
    static FsResult Failure(int err) { return {false, err == 0 ? -1 : err}; }
    explicit operator bool() const { return ok; }
};

}  // namespace platform
