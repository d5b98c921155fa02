/*
 * Turns stored text into an int and back, clamping what does not fit.
 */
#include "settings/LenientInt.h"

#include <climits>

int ParseLenientInt(std::string_view text) {
    size_t i = 0;
    // The blanks isspace() knows in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so INT_MIN fits.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        // Checking after each digit keeps a long digit string from overflowing value itself.
        if (value < -static_cast<long long>(INT_MAX) - 1) {
            value = -static_cast<long long>(INT_MAX) - 1;
            if (!negative) return INT_MAX;
            return INT_MIN;
        }
    }
    if (negative) return static_cast<int>(value);
    // "2147483648" passes the loop's check, as its negative form equals INT_MIN, so the positive
    // limit is tested here and gives INT_MAX.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

std::string FormatInt(int value) { return std::to_string(value); }
