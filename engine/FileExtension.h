#pragma once

#include <string>

// The text after the last '.' of a file name, or "<Nothing>" when it has none.
inline std::string FileExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string("<Nothing>") : name.substr(dot + 1);
}
