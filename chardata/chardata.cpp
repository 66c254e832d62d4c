#include "chardata/chardata.h"

#include "chardata/path_routines.h"
#include "platform/cp932.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zorven {

void PMKEYINIT() {
    PMKEY = {"",        "PMSUP",    "PMSKEEP",   "PMSDOWN",   "PMBOMBA",   "PMBOMBH",   "PMBOMBD",
             "PMSELFH", "PMLASERS", "PMLASERSH", "PMLASERUH", "PMLASERSM", "PMLASERUM", "PMKRTOP",
             "PMKRMID", "PMKRLAST", "PMHELLO",   "PMTOK",     "PMTNG",     ""};
}

void WAVFKEYINIT() {
    WAVFKEY = {"", "WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"};
}

// Entry 19 of the message keys has no name, and no key may reach it: an empty or all-space
// key matches nothing (a file line " =x" would otherwise write the unnamed entry).
std::int16_t PMKEYNO(const std::string& key) {
    const std::string t = TRIMS(key);
    if (t.empty()) return 0;
    for (std::int16_t i = 1; i <= PMKEYMAX; ++i) {
        if (PMKEY[i] == t) return i;
    }
    return 0;
}

std::int16_t WAVFKEYNO(const std::string& key) {
    const std::string t = TRIMS(key);
    if (t.empty()) return 0;
    for (std::int16_t i = 1; i <= WAVFKEYMAX; ++i) {
        if (WAVFKEY[i] == t) return i;
    }
    return 0;
}

namespace {

bool valid_seat(std::int16_t p) {
    return p >= 1 && p <= PLMAX;
}

const std::string header_line = "REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙ";

// Whether a text holds a CR or an LF: two scans by memchr, which is many times faster than
// testing each byte against the set.
bool has_line_break(const std::string& text) {
    return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

}  // namespace

// The value is taken by value and moved into place: a value of megabytes is copied once, out of
// the file's text.
void SETCHDKEY(std::int16_t p, const std::string& key, std::string value) {
    if (!valid_seat(p)) return;
    // The four name and comment keys match exactly as written; message and wave keys are
    // trimmed first, so they tolerate spaces around them.
    if (key == "NAME") {
        PLNAME[p] = std::move(value);
    } else if (key == "SNAME") {
        PLSNAME[p] = std::move(value);
    } else if (key == "YOURINFO") {
        YOURINFO[p] = std::move(value);
    } else if (key == "WAVFINFO") {
        WAVFINFO[p] = std::move(value);
    } else if (const std::int16_t k = PMKEYNO(key); k > 0) {
        PLMES[p][k] = std::move(value);
    } else if (const std::int16_t w = WAVFKEYNO(key); w > 0) {
        WAVFNAME[p][w] = std::move(value);
    }
}

void read_chd_bytes(std::int16_t p, std::string_view cp932) {
    // Editors of the time ended a text file with one 0x1A byte, after the last line end or right
    // after the last value; it marks the end and is no data.
    if (!cp932.empty() && cp932.back() == '\x1A') cp932.remove_suffix(1);
    // The file is cut into lines, and each key and value decoded on its own into the string it is
    // kept in: CR, LF and "=" are never part of a CP932 character, and a broken character before
    // one becomes the geta mark without taking it along, so this reads what decoding the whole
    // file first would, without a second copy of a value of megabytes. CR LF, LF and CR all end a
    // line. The next CR and the next LF are each looked for again only once passed, so that a
    // file of many lines ended by one of them is not scanned to its end for the other at every
    // line.
    std::size_t start = 0;
    std::size_t next_cr = cp932.find('\r');
    std::size_t next_lf = cp932.find('\n');
    while (start < cp932.size()) {
        if (next_cr < start) next_cr = cp932.find('\r', start);
        if (next_lf < start) next_lf = cp932.find('\n', start);
        const std::size_t end = std::min({next_cr, next_lf, cp932.size()});
        const std::string_view line = cp932.substr(start, end - start);
        start = end + 1;
        if (end < cp932.size() && cp932[end] == '\r' && start < cp932.size() &&
            cp932[start] == '\n') {
            ++start;
        }

        // "REM " and "=" are ASCII, which CP932 keeps as they are.
        if (line.substr(0, 4) == "REM ") continue;
        const std::size_t e = line.find('=');
        if (e == std::string_view::npos || e == 0) continue;
        SETCHDKEY(p, platform::cp932_to_utf8(line.substr(0, e)),
                  platform::cp932_to_utf8(line.substr(e + 1)));
    }
}

void READCHD(std::int16_t p) {
    // 1. The seat.
    if (!valid_seat(p)) {
        platform::message_box("READCHD で,人数指定エラーが発生しました");
        return;
    }
    // 2. The whole file first, so that a file that fails half-way changes nothing.
    const platform::FileRead file =
        platform::read_whole_file(platform::to_native(CHDFNAME[p]), chd_max_bytes);
    if (!file.opened) {
        platform::message_box("ファイルが見つかりません/READCHD");
        return;
    }
    if (file.error != 0) {
        platform::message_box("ファイルが読めません/READCHD/" + CHDFNAME[p] + "/" +
                              num_text(file.error));
        return;
    }
    // 3. Every entry line.
    read_chd_bytes(p, file.bytes);
}

namespace {

// The entries of seat p's file after its two header lines, as key and value, in the file's order.
std::vector<std::pair<std::string, std::string>> chd_entries(std::int16_t p) {
    std::vector<std::pair<std::string, std::string>> e = {{"NAME", PLNAME[p]},
                                                          {"SNAME", PLSNAME[p]},
                                                          {"YOURINFO", YOURINFO[p]},
                                                          {"WAVFINFO", WAVFINFO[p]}};
    for (std::int16_t k = 1; k <= PMKEYMAX; ++k) {
        if (!PMKEY[k].empty()) e.emplace_back(PMKEY[k], PLMES[p][k]);
    }
    for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) {
        if (!WAVFKEY[w].empty()) e.emplace_back(WAVFKEY[w], WAVFNAME[p][w]);
    }
    return e;
}

// The length in bytes of the UTF-8 character that starts with byte c (1 for a stray byte).
std::size_t utf8_length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// The code point of a UTF-8 character, as "U+XXXX".
std::string code_point(const std::string& ch) {
    const auto b = [&ch](std::size_t i) { return static_cast<unsigned char>(ch[i]) & 0x3Fu; };
    const auto c0 = static_cast<unsigned char>(ch[0]);
    unsigned v = c0;
    if (ch.size() == 2) v = ((c0 & 0x1Fu) << 6) | b(1);
    if (ch.size() == 3) v = ((c0 & 0x0Fu) << 12) | (b(1) << 6) | b(2);
    if (ch.size() == 4) v = ((c0 & 0x07u) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
    char out[16];
    std::snprintf(out, sizeof out, "U+%04X", v);
    return out;
}

}  // namespace

std::optional<std::string> chd_file_bytes(std::int16_t p) {
    if (!valid_seat(p)) return std::nullopt;
    std::string text;
    bool one_line = true;
    const auto line = [&](const std::string& s) {
        one_line = one_line && !has_line_break(s);
        text += s + "\r\n";
    };
    line(header_line + VERSTR);
    line("VER=" + VERSTR);
    for (const auto& [key, value] : chd_entries(p)) line(key + "=" + value);
    // A line break inside a value would split its entry and could plant another key.
    if (!one_line) return std::nullopt;
    // CR and LF encode as themselves, so the whole file is encoded at once.
    return platform::utf8_to_cp932(text);
}

std::string chd_unsavable(std::int16_t p) {
    if (!valid_seat(p)) return {};
    for (const auto& [key, value] : chd_entries(p)) {
        if (platform::cp932_encodable(value) && !has_line_break(value)) continue;
        for (std::size_t i = 0; i < value.size();) {
            const std::size_t n =
                std::min(utf8_length(static_cast<unsigned char>(value[i])), value.size() - i);
            const std::string ch = value.substr(i, n);
            i += n;
            if (ch == "\r" || ch == "\n") return key + " の改行はファイルに書けません";
            if (!platform::cp932_encodable(ch)) {
                return key + " の文字「" + ch + "」(" + code_point(ch) + ")はファイルに書けません";
            }
        }
    }
    return {};
}

void SAVECHD(std::int16_t p) {
    // 1. The seat.
    if (!valid_seat(p)) {
        platform::message_box("SAVECHD で,人数指定エラーが発生しました");
        return;
    }
    // 2.-4. The 28 lines, written beside the old file and renamed over it. A value the file
    // cannot hold (a character outside CP932, a line break) would be lost or changed, so such
    // a save fails as a whole, with the platform's number for an illegal character.
    const std::optional<std::string> bytes = chd_file_bytes(p);
    const int err =
        bytes ? platform::replace_file(platform::to_native(CHDFNAME[p]), *bytes) : EILSEQ;
    if (err != 0) {
        // A value the file cannot hold is named, with the character, so the player can mend it.
        const std::string why = bytes ? std::string() : chd_unsavable(p);
        platform::message_box("ファイルが作れません/SAVECHD/" + CHDFNAME[p] + "/" + num_text(err) +
                              (why.empty() ? std::string() : NL + why));
    }
}

}  // namespace zorven
