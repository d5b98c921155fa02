#pragma once
// The backup log read for the log window. The file is read by blocks of a
// mebibyte and never held open between reads, so a run may append meanwhile.
// What stays in memory is bounded by the file's shape, not its bytes: per
// job's block its range and counts, the offset of every 64th line, and the
// offset of each failure line (8 bytes each); the lines themselves are read
// again, a few at a time, when they are shown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One line as a person reads it: every field decoded by the log's own rules
// into UTF-8, the escapes (\xHH, \\) shown as written.
struct LogLine {
    bool result = false;   // a coded result line; otherwise the whole text is in message
    bool failure = false;  // a code that means something was not backed up
    std::string code, time, path1, path2, message;
};

// A job's block: from its start marker up to the next one (or the end).
struct LogBlock {
    std::uint64_t begin = 0;  // the first line after the start marker
    std::uint64_t end = 0;    // one past its last byte
    bool started = false;     // it has a start marker (the file's head may not)
    bool press = false;       // "Start Press Backup"
    bool ended = false;       // its end marker was seen: not still being written, nor cut off
    std::string startTime;    // the time field of its first result line, decoded
    std::uint64_t lines = 0;  // its non-empty lines after the start marker
    std::uint64_t failures = 0;
    std::uint64_t copied = 0;            // "000" lines
    std::vector<std::uint64_t> marks;    // offset of line 0, 64, 128, ...
    std::vector<std::uint64_t> failing;  // offset of each failure line
};

// A field of a path, or a line the engine wrote through WriteLine: code page
// 932 where the writer could use it, else UTF-8, else the bytes as \xHH.
std::string DecodeLogName(const std::string& bytes);
// One line without its line end.
LogLine DecodeLogLine(const std::string& bytes);

class LogIndex {
public:
    static constexpr std::uint64_t kMarkEvery = 64;

    // Reads the whole file once; false with a message when it cannot be read.
    bool Build(const std::string& path, std::string* error);
    const std::string& Path() const { return path_; }
    std::uint64_t Size() const { return size_; }
    // In the file's order, oldest first.
    const std::vector<LogBlock>& Blocks() const { return blocks_; }

    // count lines of block b from its line first (or its failure line first).
    std::vector<LogLine> Lines(std::size_t b, std::uint64_t first, std::uint64_t count, bool failuresOnly) const;

    // The next line holding text (UTF-8; found as written in either encoding)
    // at or after line `from` of block b, searching that block only. Returns
    // the line's number (among failures when failuresOnly).
    std::optional<std::uint64_t> Find(std::size_t b, std::uint64_t from, const std::string& text,
                                      bool failuresOnly) const;

private:
    // Offset of line n of block b.
    std::uint64_t OffsetOfLine(std::size_t b, std::uint64_t n) const;

    std::string path_;
    std::uint64_t size_ = 0;
    std::vector<LogBlock> blocks_;
};
