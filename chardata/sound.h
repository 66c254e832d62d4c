#pragma once
// Default sounds and the one playback routine every window uses.

#include <string>

namespace zorven {

// The directory where the default sounds are looked for: the system's Windows directory, or
// off Windows the program's own sound directory (DOS-style, without a trailing backslash).
std::string WINDIR();

// Points every player's three default wave keys and the chime into that directory, or into its
// Media subdirectory when it holds no CHIMES.WAV. Wave key 4 is left as it is.
void WAVFINIT();

// Starts the wave file at the DOS-style path and returns at once; a sound still playing is cut
// off. A missing file plays nothing and, when WAVFWARN is 1, is reported in a message box.
void PLAYWAV(const std::string& path);

}  // namespace zorven
