#pragma once
// The text Unlha leaves in the caller's buffer: one line per member, then what went wrong,
// then a summary. Lines end in CR LF, as the program's log expects.

#include <cstdint>
#include <string>
#include <vector>

namespace lha {

class Report {
public:
    void Member(const char* status, const char* method, uint64_t original, uint64_t compressed,
                const std::string& path);
    void Problem(const std::string& text);
    void Summary(const std::string& text);
    bool HasProblems() const { return !problems_.empty(); }
    // The problem lines, each ended by CR LF.
    const std::vector<std::string>& Problems() const { return problems_; }

    // A name as the report shows it: control characters (C0, DEL, and in valid UTF-8 the C1
    // controls and the line and paragraph separators) as \xHH byte by byte, a backslash as
    // \\, so that no name can split or forge a line. Member() applies it to its path.
    static std::string Name(const std::string& name);

    // Whether the name is valid UTF-8; a name that is not is read as code page 932.
    static bool IsUtf8(const std::string& name);

    // Copies the report into buf, NUL-terminated within size. When it does not fit, member
    // lines give way first so that the problems and the summary stay readable.
    void WriteTo(char* buf, unsigned long size) const;
    std::string Text() const;

private:
    std::vector<std::string> members_, problems_;
    std::string summary_;
};

}  // namespace lha
