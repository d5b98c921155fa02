#pragma once
// Stored integers are read the way the C library's atoi reads them: leading
// blanks, an optional sign, then digits up to the first other character; 0
// when there are none. Unlike atoi, a value out of range is clamped instead of
// being undefined.

#include <string>
#include <string_view>

int ParseLenientInt(std::string_view text);

// Base-10 text with a leading '-' when negative and nothing else.
std::string FormatInt(int value);
