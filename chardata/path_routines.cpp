// SPDX-License-Identifier: MIT
#include "chardata/path_routines.h"

#include "platform/paths.h"
#include "platform/services.h"

namespace zorven {

std::int16_t FEXIST(const std::string& name) {
    return platform::opens_for_reading(platform::to_native(name)) ? 1 : 0;
}

// Drops one trailing backslash from dir first, so "C:\" and "C:\X" both join with a single
// separator; an empty dir gives "\" plus name.
std::string PATHJOIN(const std::string& dir, const std::string& name) {
    std::string d = dir;
    if (!d.empty() && d.back() == '\\') d.pop_back();
    return d + "\\" + name;
}

namespace {
// The number of characters in the first n bytes of a UTF-8 text.
std::size_t chars_in(const std::string& s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each character counts once, at its
        // lead byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++count;
    }
    return count;
}
}  // namespace

std::string DIRPART(const std::string& path) {
    for (std::size_t k = path.size(); k > 0; --k) {
        const char c = path[k - 1];
        if (c == '\\') {
            const std::size_t position = chars_in(path, k);  // 1-based character position
            // A backslash as first or third character is taken as a root's and kept: "C:\A.WAV"
            // gives "C:\", while "C:\X\A.WAV" gives "C:\X".
            if (position == 1 || position == 3) return path.substr(0, k);
            return path.substr(0, k - 1);
        }
        // A drive without a backslash gets one: "C:A.WAV" gives "C:\".
        if (c == ':') return path.substr(0, k) + "\\";
    }
    return "";
}

std::string FILEPART(const std::string& path) {
    for (std::size_t k = path.size(); k > 0; --k) {
        const char c = path[k - 1];
        // A path ending in a separator gives an empty name.
        if (c == '\\' || c == ':') return path.substr(k);
    }
    return path;
}

// Strips ASCII spaces only; tabs and full-width spaces stay.
std::string TRIMS(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::string UTRIMS(const std::string& s) {
    std::string t = TRIMS(s);
    for (char& c : t) {
        // Bytes of multi-byte characters lie outside a to z, so they pass unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return t;
}

std::string APPDIR() {
    return platform::app_dir();
}

}  // namespace zorven
