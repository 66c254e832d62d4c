// SPDX-License-Identifier: MIT
#pragma once
// Character data files that hold every kind of byte a value may hold: every pair of a lead and a
// trail byte, the single bytes the page maps to no character, control bytes, and a lead byte cut
// off at the end of a value; laid out as SAVECHD lays out a file, so that a load and a save with
// no edit must give them back byte for byte.

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace zorven::chd_files {

// The 26 keys of a saved file in their order, written out here rather than taken from the tables.
inline std::vector<std::string> file_keys() {
    return {"NAME",      "SNAME",     "YOURINFO",  "WAVFINFO",  "PMSUP",   "PMSKEEP",
            "PMSDOWN",   "PMBOMBA",   "PMBOMBH",   "PMBOMBD",   "PMSELFH", "PMLASERS",
            "PMLASERSH", "PMLASERUH", "PMLASERSM", "PMLASERUM", "PMKRTOP", "PMKRMID",
            "PMKRLAST",  "PMHELLO",   "PMTOK",     "PMTNG",     "WAVFSUP", "WAVFSKEEP",
            "WAVFSDOWN", "WAVFHELLO"};
}

// The file SAVECHD lays out around the given bytes as the values of file_keys().
inline std::string saved_file(const std::vector<std::string>& values) {
    std::string file =
        "REM \x81\x75ZORVEN for WINDOWS\x81\x76\xC3\xDE\xB0\xC0\xCC\xA7\xB2\xD9WIN/0.59P\r\n"
        "VER=WIN/0.59P\r\n";
    const std::vector<std::string> keys = file_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) file += keys[i] + "=" + values.at(i) + "\r\n";
    return file;
}

// The first bytes of a pair, and the bytes that may follow one, by the ranges of the page.
inline std::vector<char> lead_bytes() {
    std::vector<char> leads;
    for (int b = 0x81; b <= 0xFC; ++b) {
        if (b <= 0x9F || b >= 0xE0) leads.push_back(static_cast<char>(b));
    }
    return leads;
}

inline std::vector<char> trail_bytes() {
    std::vector<char> trails;
    for (int b = 0x40; b <= 0xFC; ++b) {
        if (b != 0x7F) trails.push_back(static_cast<char>(b));
    }
    return trails;
}

// The single bytes the page maps to no character.
inline const std::string unmapped_bytes = "\x80\xA0\xFD\xFE\xFF";

struct Values {
    const char* what;
    std::vector<std::string> values;  // the 26 values' bytes, in file order
};

inline std::vector<Values> byte_values() {
    const std::size_t n = file_keys().size();
    const std::string& unmapped = unmapped_bytes;
    const std::vector<char> leads = lead_bytes(), trails = trail_bytes();
    // Every pair of a lead and a trail byte, mapped or not (the NEC and IBM duplicates, the
    // user-defined area, the empty rows), dealt out over the values in order.
    Values pairs{"every two-byte code", std::vector<std::string>(n)};
    std::size_t count = 0;
    for (char lead : leads) {
        for (char trail : trails) {
            pairs.values[count * n / (leads.size() * trails.size())] += {lead, trail};
            ++count;
        }
    }
    // The unmapped bytes alone, at the start, inside and at the end of text, doubled, after a
    // pair, and beside the control bytes that are no line end.
    Values singles{"unmapped single bytes", std::vector<std::string>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const char b = unmapped[i % unmapped.size()];
        singles.values[i] = std::string(1, b) + "a\x95\x5C" + b + b + "z" + b;
    }
    singles.values[0] = unmapped;
    singles.values[1] = "\x88\x9F" + unmapped + "\x88\x9F";
    for (int c = 0; c < 0x20; ++c) {
        if (c != '\r' && c != '\n') singles.values[2] += {static_cast<char>(c), unmapped[0]};
    }
    singles.values[2] += "\x7F\x1A";
    // A lead byte cut off at the end of each value: alone, after a pair, after ASCII, after a
    // control byte, after half-width katakana and after an unmapped byte.
    Values cut{"a lead byte at the end of each value", std::vector<std::string>(n)};
    const std::string before[] = {"", "\x92\x6C", "x=", "\t", "\xB1", "\xA0"};
    for (std::size_t i = 0; i < n; ++i) {
        cut.values[i] = before[i % std::size(before)] + leads[(i * 7) % leads.size()];
    }
    Values all{"all of them at once", std::vector<std::string>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        all.values[i] = singles.values[i] + pairs.values[i] + cut.values[i];
    }
    return {pairs, singles, cut, all};
}

}  // namespace zorven::chd_files
