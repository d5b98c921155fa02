#pragma once
// Reading source files and the old archive: whole reads that survive EINTR and short reads.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace unlha {

constexpr uint64_t k4GiB = 0x100000000ull;

std::string ErrnoText(int e);

// Reads exactly n bytes at offset; false on an error or an early end.
bool PreadAll(int fd, void* buf, size_t n, uint64_t offset);

// Opens a regular file without following a link or blocking on a FIFO put in its place.
// A file deleted since the walk is gone, not a failure: *gone says so.
int OpenRegular(const std::string& path, struct stat* st, std::string* error, bool* gone);

// Reads the whole file into data; 4 GiB or more is an error (the file grew past what fits).
bool ReadWhole(int fd, std::vector<uint8_t>& data, uint64_t sizeHint, std::string* error);

}  // namespace unlha
