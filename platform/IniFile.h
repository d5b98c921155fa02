#pragma once
// Private-profile INI files: one parse for a whole load, one atomic commit for
// a whole save. Names match without regard to ASCII case, the first of
// duplicates wins, and every line the program does not change is written back
// byte for byte.
//
// Texts in and out are UTF-8. The file is written in code page 932 with CR LF
// when every text in it can be represented there, otherwise the whole file in
// UTF-8 after a first line that holds only the byte-order mark. Which
// encoding a file is read in is decided by platform::ReadsAsUtf8.
//
// One object serves one thread: reads keep a small lookup cache.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FsResult.h"

namespace platform {

class IniFile {
public:
    enum class State {
        Missing,     // no file at the path: an empty document
        Loaded,      // parsed
        Unreadable,  // the file is there but could not be read: an empty document
                     // that Commit refuses to write over it
    };

    // Longest value a read returns, in bytes of the file (the platform's
    // 4096-byte buffer).
    static constexpr std::size_t kMaxValueBytes = 4095;

    // Reads and parses path at once.
    explicit IniFile(std::string path);

    State state() const { return state_; }
    const std::string& path() const { return path_; }

    // The value of key in section, or defaultValue when the section or key is
    // missing. Blanks around the value and one pair of enclosing quotes are
    // not part of it; a NUL ends it (and a name); the result is cut to
    // kMaxValueBytes of the file's encoding, at a character boundary.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;

    // Sets key in section: in place when the key exists, else at the end of
    // the section, else in a new section at the end of the file. False (and
    // nothing changed) when the names or the value cannot be stored in a line
    // of the file: a line break or NUL anywhere, '=' in the key, ']' in the
    // section name, blanks around a name. A value that begins or ends with a
    // blank or a double quote (or is enclosed in single quotes) is written
    // inside one pair of double quotes, so that GetString gives it back.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Removes every section of that name with all its lines.
    void RemoveSection(std::string_view section);

    // The bytes Commit writes.
    std::string Serialize() const;

    // Writes the document over the file atomically: a temporary file in the
    // same directory, flushed to disk, then renamed into place. On failure the
    // old file is exactly as it was and no temporary file is left behind.
    // A file the caller may not write (read-only) is refused, not replaced.
    // Fails with the OS error (errno) that stopped it.
    FsResult Commit() const;

private:
    enum class Kind : unsigned char { Other, Section, Key };
    enum class Eol : unsigned char { None, Lf, CrLf };
    struct Line {
        // Text of a line as read lies in text_ (its bytes in raw_ where they
        // differ); a line the program wrote holds its own text.
        std::size_t off = 0, len = 0;
        std::size_t rawOff = 0, rawLen = 0;
        std::string own;
        Eol eol = Eol::CrLf;
        Kind kind = Kind::Other;
        bool changed = false;
        bool hasRaw = false;
        std::size_t nameAt = 0, nameLen = 0;  // section or key name in the text, blanks trimmed
        std::size_t valueAt = 0;              // where the value starts in the text (key lines)
    };
    struct Section {
        bool removed = false;
        std::vector<Line> lines;            // lines[0] is the header (except the preamble)
        std::size_t lastKey = 0;            // index of the last key line, or of the header
        std::vector<std::size_t> keyLines;  // key lines in file order
        // Folded name -> first line; built only for sections too long to scan.
        std::unordered_map<std::string, std::size_t> keyIndex;
    };

    void Parse(std::string bytes);
    void AddLine(Line line);
    void Classify(Line& line) const;
    std::string_view Text(const Line& line) const;
    std::string_view Name(const Line& line) const { return Text(line).substr(line.nameAt, line.nameLen); }
    std::size_t FindKey(const Section& s, std::string_view key) const;
    void AddKey(Section& s, std::size_t line);
    Section* FindSection(std::string_view section);
    const Section* FindSection(std::string_view section) const;

    std::string path_;
    State state_ = State::Missing;
    int readError_ = 0;
    bool sourceUtf8_ = true;  // encoding of the bytes of unchanged lines
    std::string text_;        // the text of the file as read
    std::string raw_;         // its bytes, when they differ from the text
    std::vector<Section> sections_;  // sections_[0] is the preamble
    std::unordered_map<std::string, std::vector<std::size_t>> index_;  // folded name -> sections
    // The section of the last lookup: loads read one section's keys in a row.
    mutable std::string lastName_;
    mutable std::size_t lastSection_ = static_cast<std::size_t>(-1);
};

}  // namespace platform
