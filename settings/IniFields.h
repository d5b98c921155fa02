#pragma once
// A field of a record stored as one INI key, and how it is read and written.
// The backup settings file and the application settings each describe their
// keys once, in a table of these, which both the load and the save walk.

#include <climits>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "settings/LenientInt.h"

namespace settings {

enum class FieldKind {
    Text,        // the text as it is
    Flag,        // 1 when the integer value is exactly 1, else 0
    Number,      // the integer value, raised to floor when below it
    Extensions,  // ASCII lower-cased, split at every ","; written joined with ","
};

template <class Record>
struct IniField {
    const char* section;   // nullptr: the section the caller names (one per entry)
    const char* key;
    const char* fallback;  // read when the key is missing
    FieldKind kind;
    std::string Record::*text = nullptr;               // Text
    int Record::*number = nullptr;                     // Flag, Number
    std::vector<std::string> Record::*list = nullptr;  // Extensions
    int floor = INT_MIN;                               // Number
};

std::vector<std::string> SplitExtensions(const std::string& value);
std::string JoinExtensions(const std::vector<std::string>& list);

template <class Record>
void ReadField(const platform::IniFile& ini, const std::string& section, const IniField<Record>& f,
               Record& r) {
    const std::string value = ini.GetString(f.section ? f.section : section, f.key, f.fallback);
    switch (f.kind) {
    case FieldKind::Text: r.*f.text = value; break;
    case FieldKind::Flag: r.*f.number = ParseLenientInt(value) == 1 ? 1 : 0; break;
    case FieldKind::Number: {
        const int n = ParseLenientInt(value);
        r.*f.number = n < f.floor ? f.floor : n;
        break;
    }
    case FieldKind::Extensions: r.*f.list = SplitExtensions(value); break;
    }
}

template <class Record>
bool WriteField(platform::IniFile& ini, const std::string& section, const IniField<Record>& f,
                const Record& r) {
    std::string value;
    switch (f.kind) {
    case FieldKind::Text: value = r.*f.text; break;
    case FieldKind::Flag:
    case FieldKind::Number: value = FormatInt(r.*f.number); break;
    case FieldKind::Extensions: value = JoinExtensions(r.*f.list); break;
    }
    return ini.WriteString(f.section ? f.section : section, f.key, value);
}

}  // namespace settings
