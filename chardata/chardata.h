#pragma once
// The per-seat character data, its two key tables and the character data file.

#include <cstdint>
#include <string>

namespace zorven {

void PMKEYINIT();
void WAVFKEYINIT();
std::int16_t PMKEYNO(const std::string& key);
std::int16_t WAVFKEYNO(const std::string& key);

}  // namespace zorven
