#pragma once
// What the run of one entry wrote: its result lines counted by code, and the
// bytes its copies wrote. Counted whether or not the log is on, so a run
// without a log still knows what failed.

#include <array>
#include <cstdint>
#include <string>

struct JobTally {
    static constexpr int kCodes = 14;  // "000" to "013"

    std::array<std::uint64_t, kCodes> lines{};
    std::uint64_t bytesCopied = 0;

    // Counts one line of code ("000" to "013"); anything else is not counted.
    void Count(const std::string& code);
    void Add(const JobTally& other);

    std::uint64_t Of(int code) const {
        return code >= 0 && code < kCodes ? lines[static_cast<std::size_t>(code)] : 0;
    }
    // Lines of the codes that mean a failure.
    std::uint64_t Failed() const;

    // 000 copied, 003 left out by extension, 005 destination as new and 011
    // (an extension the archiver leaves out) are what a normal run writes;
    // every other code means something could not be backed up.
    static bool IsFailureCode(int code);
    // 000 and 003 to 006: the line of one file a copy walk met (each file
    // gets exactly one), whatever became of it.
    static bool IsFileCode(int code);
    // The number of a code ("000" to "013"), or -1 for anything else.
    static int CodeNumber(const std::string& code);
};
