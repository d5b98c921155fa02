/*
 * Converts between a comma-separated INI value and a list of extensions.
 */
#include "settings/IniFields.h"

#include "platform/AsciiCase.h"

namespace settings {

// Empty pieces are kept except after a final comma: "A,,b" gives "a", "" and "b", while "a," gives
// only "a" and empty text gives an empty list.
std::vector<std::string> SplitExtensions(const std::string& text) {
    const std::string value = platform::AsciiLower(text);
    std::vector<std::string> out;
    size_t start = 0;
    while (start < value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(value.substr(start));
            break;
        }
        out.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string JoinExtensions(const std::vector<std::string>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += list[i];
    }
    return out;
}

}  // namespace settings
