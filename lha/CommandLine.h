#pragma once
// The command language of Unlha: "a -d1 "ARCHIVE" "SOURCE\" -jxPATTERN ...", verb a or f.

#include <string>
#include <vector>

namespace lha {

struct Command {
    enum Verb { Create, Freshen } verb = Create;
    std::string archive;   // the archive's path
    std::string source;    // the directory whose contents are stored, without the final '\'
    std::vector<std::string> excludes;  // -jx patterns, '\' between levels
};

// Parses a command line; on failure returns false and says why in *error.
bool ParseCommandLine(const char* line, Command& cmd, std::string* error);

// Whether relPath ('/' between components) matches the pattern ('\' between levels; '*' and
// '?' stay within one level; ASCII letters match either case). A last level of
// "*.<nothing>" also matches a name without an extension: one with no '.'.
bool MatchesPattern(const std::string& pattern, const std::string& relPath);

}  // namespace lha
