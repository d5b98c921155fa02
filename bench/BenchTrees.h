#pragma once
// The generated trees the copy, headless and window-run benchmarks share, so
// their figures are taken on the same files. A tree is made once; a
// ".complete" marker keeps it for later runs.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchtrees {

namespace fs = std::filesystem;

// A fixed xorshift sequence: the same tree on every machine.
inline unsigned long long Next() {
    static unsigned long long state = 0x9E3779B97F4A7C15ULL;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

inline void WriteRandom(const fs::path& p, std::size_t size) {
    std::vector<char> buf(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const unsigned long long v = Next();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) buf[i + k] = static_cast<char>(v >> (8 * k));
    }
    std::ofstream(p, std::ios::binary).write(buf.data(), static_cast<std::streamsize>(size));
}

// False when the tree at root is already complete; else root is emptied.
inline bool Begin(const fs::path& root) {
    if (fs::exists(root / ".complete")) return false;
    fs::remove_all(root);
    fs::create_directories(root);
    return true;
}
inline void Done(const fs::path& root) { std::ofstream(root / ".complete") << "generated\n"; }

// (a) 10,000 files of 4 KiB in 100 directories and 4 files of 64 MiB.
inline void GenerateA(const fs::path& root) {
    if (!Begin(root)) return;
    for (int d = 0; d < 100; ++d) {
        fs::path dir = root / ("dir" + std::to_string(d));
        fs::create_directory(dir);
        for (int f = 0; f < 100; ++f) WriteRandom(dir / ("file" + std::to_string(f) + ".dat"), 4096);
    }
    for (int b = 0; b < 4; ++b) WriteRandom(root / ("big" + std::to_string(b) + ".bin"), 64u << 20);
    Done(root);
}

// (b) 100,000 files of 0–2 KiB in 1,000 directories.
inline void GenerateB(const fs::path& root) {
    if (!Begin(root)) return;
    for (int d = 0; d < 1000; ++d) {
        fs::path dir = root / ("dir" + std::to_string(d));
        fs::create_directory(dir);
        for (int f = 0; f < 100; ++f)
            WriteRandom(dir / ("file" + std::to_string(f) + ".dat"), Next() % 2049);
    }
    Done(root);
}

}  // namespace benchtrees
