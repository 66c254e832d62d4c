// SPDX-License-Identifier: MIT
#include "platform/numtext.h"

#include <cmath>
#include <cstdlib>

namespace zorven {

std::string num_text(long long value) {
    if (value < 0) return std::to_string(value);
    std::string text(1, ' ');
    text += std::to_string(value);
    return text;
}

std::int16_t text_num(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        // Blanks go wherever they stand, not just at the ends: "1 2" reads as 12 and "- 5" as -5.
        if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
    }
    // The longest prefix of the form [+-]digits[.digits] (or [+-].digits).
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t int_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t digits = i - int_start;
    std::size_t end = i;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        digits += j - i - 1;
        if (j - i - 1 > 0 || int_start != i) end = j;
    }
    // No digit on either side of the point, as in "-" or "+.".
    if (digits == 0) return 0;
    // Only the scanned prefix is passed, since strtod would also take an exponent: "1e3" gives 1,
    // not 1000.
    const double value = std::strtod(s.substr(0, end).c_str(), nullptr);
    const double rounded = std::nearbyint(value);  // default rounding mode: half to even
    // The clamp must precede the cast, which is undefined for a double outside the 16-bit range.
    if (!(rounded >= -32768.0)) return -32768;
    if (rounded > 32767.0) return 32767;
    return static_cast<std::int16_t>(rounded);
}

}  // namespace zorven
