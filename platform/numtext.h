// SPDX-License-Identifier: MIT
#pragma once
// The number rules of every text the program shows or reads.

#include <cstdint>
#include <string>

namespace zorven {

// A number as the program writes it: one space before a value of 0 or more, a minus sign
// before a negative one, nothing else (" 5", "-12").
std::string num_text(long long value);

// A number as the program reads it: blanks, tabs and line feeds are ignored; the longest
// leading decimal number (optional sign, digits, optional point and digits) is taken, none
// gives 0; it is rounded half to even and clamped to the 16-bit range.
std::int16_t text_num(const std::string& text);

}  // namespace zorven
