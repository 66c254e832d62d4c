#pragma once
// Default sounds and the one playback routine every window uses.

#include <string>

namespace zorven {

std::string WINDIR();
void WAVFINIT();

}  // namespace zorven
