/*
 * Keeps result lines counted by code: text codes are turned into array indexes, tallies are
 * summed, and the failure count is derived from the same array whenever it is asked for.
 */
#include "engine/JobTally.h"

int JobTally::CodeNumber(const std::string& code) {
    if (code.size() != 3) return -1;
    int n = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    // "013" builds up as 0, 1, 13 and is accepted; "014" gives 14, equal to kCodes, and is
    // refused, so the result can index lines.
    return n < kCodes ? n : -1;
}

void JobTally::Count(const std::string& code) {
    const int n = CodeNumber(code);
    if (n >= 0) ++lines[static_cast<std::size_t>(n)];
}

void JobTally::Add(const JobTally& other) {
    for (int i = 0; i < kCodes; ++i) lines[static_cast<std::size_t>(i)] += other.Of(i);
    bytesCopied += other.bytesCopied;
}

std::uint64_t JobTally::Failed() const {
    std::uint64_t n = 0;
    for (int i = 0; i < kCodes; ++i)
        if (IsFailureCode(i)) n += Of(i);
    return n;
}

bool JobTally::IsFailureCode(int code) {
    return code >= 0 && code < kCodes && code != 0 && code != 3 && code != 5 && code != 11;
}

bool JobTally::IsFileCode(int code) { return code == 0 || (code >= 3 && code <= 6); }
