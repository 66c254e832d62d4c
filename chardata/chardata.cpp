// SPDX-License-Identifier: MIT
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
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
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

// The field a file key names in seat p, and the bytes it was read from; both null for no key.
struct Field {
    std::string* text = nullptr;
    std::string* bytes = nullptr;
};

Field field_of(std::int16_t p, const std::string& key) {
    // The four name and comment keys match exactly as written; message and wave keys are
    // trimmed first, so they tolerate spaces around them.
    ChdBytes& read = chd_bytes[p];
    if (key == "NAME") return {&PLNAME[p], &read.name};
    if (key == "SNAME") return {&PLSNAME[p], &read.sname};
    if (key == "YOURINFO") return {&YOURINFO[p], &read.yourinfo};
    if (key == "WAVFINFO") return {&WAVFINFO[p], &read.wavfinfo};
    if (const std::int16_t k = PMKEYNO(key); k > 0) return {&PLMES[p][k], &read.mes[k]};
    if (const std::int16_t w = WAVFKEYNO(key); w > 0) return {&WAVFNAME[p][w], &read.wave[w]};
    return {};
}

}  // namespace

// The value is taken by value and moved into place: a value of megabytes is copied once, out of
// the file's text.
void SETCHDKEY(std::int16_t p, const std::string& key, std::string value, std::string_view bytes) {
    if (!valid_seat(p)) return;
    const Field f = field_of(p, key);
    if (f.text == nullptr) return;
    *f.text = std::move(value);
    f.bytes->assign(bytes);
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
    struct Entry {
        Field field;
        std::string text;
        std::string bytes;
    };
    std::vector<Entry> entries;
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
        // The value's bytes are kept beside its text, so that a save can write them again.
        const std::string_view value = line.substr(e + 1);
        if (!valid_seat(p)) continue;
        if (const Field f = field_of(p, platform::cp932_to_utf8(line.substr(0, e))); f.text) {
            entries.push_back({f, platform::cp932_to_utf8(value), std::string(value)});
        }
    }
    // A key given again wins over its earlier line, as stored in file order.
    for (Entry& e : entries) {
        *e.field.text = std::move(e.text);
        *e.field.bytes = std::move(e.bytes);
    }
}

void READCHD(std::int16_t p) {
    // The seat.
    if (!valid_seat(p)) {
        platform::message_box("READCHD で,人数指定エラーが発生しました");
        return;
    }
    // The whole file first, so that a file that fails half-way changes nothing; as it was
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
    // Every entry line.
    try {
        read_chd_bytes(p, file.bytes);
    } catch (const std::bad_alloc&) {
        platform::message_box("メモリが足りません/READCHD/" + CHDFNAME[p]);
    }
}

namespace {

// One line of a saved file: its key, the field's text and the bytes the field was read from.
struct SavedLine {
    std::string_view key;
    const std::string* text;
    const std::string* read;
};

// Whether a save writes a field as the bytes it was read from: while its text is still what they
// decode to, so that a field the player did not edit comes back byte for byte whatever the
// bytes (a code the page shares with another for one character, a byte it does not map, a lead
// byte cut off). Decoding is done by tables, so checking costs less than encoding would.
bool written_as_read(const SavedLine& l) {
    return !l.read->empty() && platform::cp932_to_utf8(*l.read) == *l.text;
}

// The entries of seat p's file after its two header lines, as key and value, in the file's order.
std::vector<std::pair<std::string, const std::string*>> chd_entries(std::int16_t p) {
    std::vector<std::pair<std::string, const std::string*>> e = {{"NAME", &PLNAME[p]},
                                                                 {"SNAME", &PLSNAME[p]},
                                                                 {"YOURINFO", &YOURINFO[p]},
                                                                 {"WAVFINFO", &WAVFINFO[p]}};
    for (std::int16_t k = 1; k <= PMKEYMAX; ++k) {
        if (!PMKEY[k].empty()) e.emplace_back(PMKEY[k], &PLMES[p][k]);
    }
    for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) {
        if (!WAVFKEY[w].empty()) e.emplace_back(WAVFKEY[w], &WAVFNAME[p][w]);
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
    static const std::string none;
    const ChdBytes& read = chd_bytes[p];
    std::vector<SavedLine> lines = {{"VER", &VERSTR, &none},
                                    {"NAME", &PLNAME[p], &read.name},
                                    {"SNAME", &PLSNAME[p], &read.sname},
                                    {"YOURINFO", &YOURINFO[p], &read.yourinfo},
                                    {"WAVFINFO", &WAVFINFO[p], &read.wavfinfo}};
    for (std::int16_t k = 1; k <= PMKEYMAX; ++k) {
        if (!PMKEY[k].empty()) lines.push_back({PMKEY[k], &PLMES[p][k], &read.mes[k]});
    }
    for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) {
        if (!WAVFKEY[w].empty()) lines.push_back({WAVFKEY[w], &WAVFNAME[p][w], &read.wave[w]});
    }
    // One line each: a line break inside a value would split its entry and could plant
    // another key.
    std::size_t size = header_line.size() + VERSTR.size() + 2;
    for (const SavedLine& l : lines) {
        if (has_line_break(*l.text)) return std::nullopt;
        size += l.key.size() + l.text->size() + 3;
    }
    // Each line encoded straight into the file's bytes, or written as it was read: a value of
    // megabytes is read once and never copied in UTF-8, whose fresh memory would cost more than
    // the encoding. A CP932 character is never longer than its UTF-8, and the keys are ASCII,
    // which CP932 keeps as it is. Nothing when a field holds a character CP932 cannot encode.
    std::string file;
    file.reserve(size);
    if (!platform::append_cp932(header_line, file) || !platform::append_cp932(VERSTR, file)) {
        return std::nullopt;
    }
    file += "\r\n";
    for (const SavedLine& l : lines) {
        file += l.key;
        file += '=';
        if (written_as_read(l)) {
            file += *l.read;
        } else if (!platform::append_cp932(*l.text, file)) {
            return std::nullopt;
        }
        file += "\r\n";
    }
    return file;
}

std::string chd_unsavable(std::int16_t p) {
    if (!valid_seat(p)) return {};
    for (const auto& [key, text] : chd_entries(p)) {
        const std::string& value = *text;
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
    // The seat.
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
