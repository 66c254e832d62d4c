// SPDX-License-Identifier: MIT
#pragma once
// Shift-JIS (code page 932) at the file boundary. In memory every text is UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorven::platform {

// The character that stands for bytes that are not valid CP932 when a file is read: the geta
// mark "〓" (U+3013), itself encodable, so a file read with it can be saved back.
inline const std::string cp932_replacement = "\u3013";

// UTF-8 to CP932 bytes; nothing when the text holds a character CP932 cannot encode.
std::optional<std::string> utf8_to_cp932(const std::string& utf8);

// Appends the CP932 bytes of a UTF-8 text to out, as utf8_to_cp932 gives them; false, with out
// as it was, when the text holds a character CP932 cannot encode. A text of lines encodes line by
// line into one string, with no copy of the whole in UTF-8.
bool append_cp932(std::string_view utf8, std::string& out);

// The same through the converter alone: utf8_to_cp932 gives the same bytes from a table taken
// from it once, many times faster, and hands it what the table does not hold. Kept to check that.
std::optional<std::string> utf8_to_cp932_by_converter(const std::string& utf8);

// CP932 bytes to UTF-8; invalid bytes become cp932_replacement.
std::string cp932_to_utf8(std::string_view cp932);

// The same through the converter alone, character by character: cp932_to_utf8 gives the same
// bytes from tables taken from it once, many times faster. Kept to check that.
std::string cp932_to_utf8_by_converter(const std::string& cp932);

// CP932 bytes to UTF-8 only when they are valid CP932 that encodes back to the same bytes (a file
// name stored in Shift-JIS); nothing otherwise.
std::optional<std::string> cp932_to_utf8_exact(const std::string& cp932);

// Whether bytes are valid UTF-8.
bool valid_utf8(const std::string& bytes);

// Typed text with the seven characters where the JIS mapping of the input methods and CP932
// differ replaced by the forms CP932 holds: 〜 U+301C -> ～ U+FF5E, ‖ U+2016 -> ∥ U+2225,
// − U+2212 -> － U+FF0D, ¢ -> ￠, £ -> ￡, ¬ -> ￢, — U+2014 -> ― U+2015. Nothing else changes.
std::string cp932_fold(const std::string& utf8);

// Whether every character of a UTF-8 text can be written in CP932.
bool cp932_encodable(const std::string& utf8);

// The width of a UTF-8 text in CP932 bytes (full-width 2, ASCII and half-width katakana 1);
// a character CP932 cannot encode counts 2.
std::size_t cp932_width(const std::string& utf8);

// The longest leading part of a UTF-8 text whose CP932 width is at most max_bytes. A character
// that would straddle the limit is dropped whole.
std::string cp932_cut(const std::string& utf8, std::size_t max_bytes);

}  // namespace zorven::platform
