// SPDX-License-Identifier: MIT
#pragma once
// The per-seat character data, its two key tables and the character data file: CP932 text,
// one "KEY=value" entry per line, written as exactly 28 lines ended by CR LF and read loosely
// (comments, any order, unknown keys ignored, last occurrence wins, CR LF / LF / CR line ends).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorven {

void PMKEYINIT();
void WAVFKEYINIT();
std::int16_t PMKEYNO(const std::string& key);
std::int16_t WAVFKEYNO(const std::string& key);

// Stores one entry of a character data file in seat p, with the bytes the file held the value
// in (none for a value that came from no file); an unknown key is ignored.
void SETCHDKEY(std::int16_t p, const std::string& key, std::string value,
               std::string_view bytes = {});

// Reads file CHDFNAME(p) into seat p. A file that cannot be opened or read to its end, or for
// which memory runs out, changes nothing and is reported in a message box.
void READCHD(std::int16_t p);

// Writes seat p to file CHDFNAME(p), replacing the old file in one step; a save that fails at
// any point leaves the old file as it was and is reported in a message box.
void SAVECHD(std::int16_t p);

// The largest file READCHD reads; a character is a few kilobytes.
inline constexpr std::size_t chd_max_bytes = 16u << 20;

// The reader behind READCHD: applies every entry line of the CP932 bytes of a file to seat p.
// One 0x1A byte at the very end (the old end-of-file mark) is not read. Every entry is decoded
// before the first is stored, so a std::bad_alloc thrown on the way leaves the seat unchanged.
void read_chd_bytes(std::int16_t p, std::string_view cp932);

// The file SAVECHD writes for seat p: its 28 lines in CP932, each ended by CR LF. A field whose
// text is still what the bytes it was read from decode to is written as those bytes; any other
// is encoded. Nothing when such a value holds a character that CP932 cannot encode or a line
// break (the save is then refused, not mangled).
std::optional<std::string> chd_file_bytes(std::int16_t p);

// Why seat p's file cannot be written, as the save's message tells it: the key of the first
// value that holds a character CP932 cannot encode (the character and its code named) or a
// line break. Empty when every value can be written.
std::string chd_unsavable(std::int16_t p);

}  // namespace zorven
