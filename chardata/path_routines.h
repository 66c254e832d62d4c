// SPDX-License-Identifier: MIT
#pragma once
// Small routines on DOS-style paths and texts, shared by the character data, sound and editor.
// They work on characters: a backslash or colon byte never occurs inside a multi-byte UTF-8
// character, so searching bytes for them is searching characters.

#include <cstdint>
#include <string>

namespace zorven {

std::int16_t FEXIST(const std::string& name);
std::string PATHJOIN(const std::string& dir, const std::string& name);
std::string DIRPART(const std::string& path);
std::string FILEPART(const std::string& path);
std::string TRIMS(const std::string& s);
std::string UTRIMS(const std::string& s);
std::string APPDIR();

}  // namespace zorven
