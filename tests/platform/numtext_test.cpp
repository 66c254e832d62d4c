// SPDX-License-Identifier: MIT
// Numbers are written with a leading space or minus, and read from the longest decimal prefix.

#include "platform/numtext.h"

#include <gtest/gtest.h>

namespace zorven {
namespace {

TEST(NumText, WritesLeadingSpaceOrMinus) {
    // Zero counts as non-negative, so it takes the space too.
    EXPECT_EQ(num_text(0), " 0");
    EXPECT_EQ(num_text(500), " 500");
    EXPECT_EQ(num_text(-12), "-12");
}

struct Read {
    const char* text;
    std::int16_t value;
};

TEST(TextNum, ReadsTheLongestDecimalPrefix) {
    // Whitespace is skipped even between digits ("1 2" gives 12), halves round to the even
    // neighbour (2.5 gives 2, 3.5 gives 4), an exponent ends the number, and values beyond 16 bits
    // clamp, so 99999 gives 32767.
    const Read cases[] = {
        {"3", 3},         {" 100", 100},      {"\t1\n0", 10},   {"1 2", 12},        {"abc", 0},
        {"", 0},          {"-1", -1},         {"+7", 7},        {"12abc", 12},      {"2.5", 2},
        {"3.5", 4},       {"-2.5", -2},       {"0.5", 0},       {"1.5", 2},         {"2.51", 3},
        {".5", 0},        {"-.7", -1},        {"1.", 1},        {"-", 0},           {"1e3", 1},
        {"99999", 32767}, {"-99999", -32768}, {"32767", 32767}, {"-32768", -32768}, {"COM", 0},
        {"5x", 5},
    };
    for (const Read& c : cases) {
        // The text is printed because all cases share this one check.
        EXPECT_EQ(text_num(c.text), c.value) << "text: \"" << c.text << '"';
    }
}

}  // namespace
}  // namespace zorven
