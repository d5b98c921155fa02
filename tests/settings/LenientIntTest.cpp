/*
 * Pins down a text-to-int reader that skips leading white space, takes one optional sign and the
 * digits right after it, gives 0 when there are none, and stops at INT_MIN or INT_MAX.
 */
#include "settings/LenientInt.h"

#include <gtest/gtest.h>

#include <climits>

TEST(LenientInt, ReadsLikeAtoiWithoutOverflow) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"0", 0},          {"1", 1},          {"01", 1},          {"1x", 1},
        {"-2", -2},        {"+7", 7},         {"  \t42", 42},     {"\n 3", 3},
        {"", 0},           {"yes", 0},        {"true", 0},        {"- 5", 0},
        {"5 levels", 5},   {"--1", 0},        {"12 34", 12},      {"x12", 0},
        {"2147483647", INT_MAX},              {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},             {"-99999999999999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    // Quotes around the text keep blank and empty cases recognisable in a failure message.
    for (const Case& c : cases) EXPECT_EQ(ParseLenientInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(FormatInt(-2), "-2");
    EXPECT_EQ(FormatInt(INT_MIN), "-2147483648");
}
