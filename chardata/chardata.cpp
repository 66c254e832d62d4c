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

// The position of the first CR or LF from start on, or the end of the text. A plain scan:
// find_first_of tests each byte against the set with a call of its own, which made reading a
// value of megabytes take a noticeable part of a second.
std::size_t line_end(const std::string& text, std::size_t start) {
    const auto at = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                 [](char c) { return c == '\r' || c == '\n'; });
    return static_cast<std::size_t>(at - text.begin());
}

}  // namespace

void SETCHDKEY(std::int16_t p, const std::string& key, const std::string& value) {
    if (!valid_seat(p)) return;
    // The four name and comment keys match exactly as written; message and wave keys are
    // trimmed first, so they tolerate spaces around them.
    if (key == "NAME") {
        PLNAME[p] = value;
    } else if (key == "SNAME") {
        PLSNAME[p] = value;
    } else if (key == "YOURINFO") {
        YOURINFO[p] = value;
    } else if (key == "WAVFINFO") {
        WAVFINFO[p] = value;
    } else if (const std::int16_t k = PMKEYNO(key); k > 0) {
        PLMES[p][k] = value;
    } else if (const std::int16_t w = WAVFKEYNO(key); w > 0) {
        WAVFNAME[p][w] = value;
    }
}

void read_chd_bytes(std::int16_t p, std::string_view cp932) {
    // Editors of the time ended a text file with one 0x1A byte, after the last line end or right
    // after the last value; it marks the end and is no data.
    if (!cp932.empty() && cp932.back() == '\x1A') cp932.remove_suffix(1);
    // The file is decoded at once and then cut into lines: CR and LF are never part of a CP932
    // character, and a broken character before a line end becomes the geta mark without taking
    // the line end with it. CR LF, LF and CR all end a line.
    const std::string text = platform::cp932_to_utf8(std::string(cp932));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = line_end(text, start);
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }

        if (line.substr(0, 4) == "REM ") continue;
        // "=" and the letters of "REM " are ASCII, which UTF-8 never uses inside a character,
        // so byte positions here are character positions.
        const std::size_t e = line.find('=');
        if (e == std::string_view::npos || e == 0) continue;
        SETCHDKEY(p, std::string(line.substr(0, e)), std::string(line.substr(e + 1)));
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

std::optional<std::string> chd_file_bytes(std::int16_t p) {
    if (!valid_seat(p)) return std::nullopt;
    std::string text;
    bool one_line = true;
    const auto line = [&](const std::string& s) {
        one_line = one_line && line_end(s, 0) == s.size();
        text += s + "\r\n";
    };
    line(header_line + VERSTR);
    line("VER=" + VERSTR);
    line("NAME=" + PLNAME[p]);
    line("SNAME=" + PLSNAME[p]);
    line("YOURINFO=" + YOURINFO[p]);
    line("WAVFINFO=" + WAVFINFO[p]);
    for (std::int16_t k = 1; k <= PMKEYMAX; ++k) {
        if (!PMKEY[k].empty()) line(PMKEY[k] + "=" + PLMES[p][k]);
    }
    for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) {
        if (!WAVFKEY[w].empty()) line(WAVFKEY[w] + "=" + WAVFNAME[p][w]);
    }
    // A line break inside a value would split its entry and could plant another key.
    if (!one_line) return std::nullopt;
    // CR and LF encode as themselves, so the whole file is encoded at once.
    return platform::utf8_to_cp932(text);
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
        platform::message_box("ファイルが作れません/SAVECHD/" + CHDFNAME[p] + "/" + num_text(err));
    }
}

}  // namespace zorven
