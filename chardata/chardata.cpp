#include "chardata/chardata.h"

#include "chardata/path_routines.h"
#include "platform/cp932.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <new>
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

namespace {

// The index of a key in a key table (1 to its last), or 0. An empty or all-space key matches
// nothing: entry 19 of the message keys has no name, and a file line " =x" would otherwise write
// that unnamed entry.
template <std::size_t N>
std::int16_t key_index(const std::array<std::string, N>& table, const std::string& key) {
    const std::string t = TRIMS(key);
    if (t.empty()) return 0;
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] == t) return static_cast<std::int16_t>(i);
    }
    return 0;
}

}  // namespace

std::int16_t PMKEYNO(const std::string& key) {
    return key_index(PMKEY, key);
}

std::int16_t WAVFKEYNO(const std::string& key) {
    return key_index(WAVFKEY, key);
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

namespace {

// The field of seat p an entry's key stores into, or none. The four name and comment keys
// match exactly as written; message and wave keys are trimmed first, so they tolerate spaces
// around them.
std::string* chd_field(std::int16_t p, const std::string& key) {
    if (!valid_seat(p)) return nullptr;
    if (key == "NAME") return &PLNAME[p];
    if (key == "SNAME") return &PLSNAME[p];
    if (key == "YOURINFO") return &YOURINFO[p];
    if (key == "WAVFINFO") return &WAVFINFO[p];
    if (const std::int16_t k = PMKEYNO(key); k > 0) return &PLMES[p][k];
    if (const std::int16_t w = WAVFKEYNO(key); w > 0) return &WAVFNAME[p][w];
    return nullptr;
}

}  // namespace

// The value is taken by value and moved into place: a value of megabytes is copied once, out of
// the file's text.
void SETCHDKEY(std::int16_t p, const std::string& key, std::string value) {
    if (std::string* field = chd_field(p, key)) *field = std::move(value);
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
    // line. The decoded values are stored only once all are there (moved, which allocates
    // nothing), so that memory running out half-way leaves the seat as it was.
    std::vector<std::pair<std::string*, std::string>> entries;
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
        if (std::string* field = chd_field(p, platform::cp932_to_utf8(line.substr(0, e)))) {
            entries.emplace_back(field, platform::cp932_to_utf8(line.substr(e + 1)));
        }
    }
    // A key given again wins over its earlier line, as stored in file order.
    for (auto& [field, value] : entries) *field = std::move(value);
}

void READCHD(std::int16_t p) {
    // 1. The seat.
    if (!valid_seat(p)) {
        platform::message_box("READCHD で,人数指定エラーが発生しました");
        return;
    }
    // 2. The whole file first, so that a file that fails half-way changes nothing; as it was
    // saved, should a save of it have been killed half-way.
    platform::FileRead file;
    try {
        file = platform::read_saved_file(platform::to_native(CHDFNAME[p]), chd_max_bytes);
    } catch (const std::bad_alloc&) {
        platform::message_box("メモリが足りません/READCHD/" + CHDFNAME[p]);
        return;
    }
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
    try {
        read_chd_bytes(p, file.bytes);
    } catch (const std::bad_alloc&) {
        platform::message_box("メモリが足りません/READCHD/" + CHDFNAME[p]);
    }
}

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
