// SPDX-License-Identifier: MIT
#pragma once
// Default sounds and the one playback routine every window uses.

#include <cstdint>
#include <string>

namespace zorven {

// The directory where the default sounds are looked for: the system's Windows directory, or
// off Windows the program's own sound directory (DOS-style, without a trailing backslash).
std::string WINDIR();

// The directory of the program's own default sounds: WINDIR, or its Media subdirectory when
// WINDIR holds no CHIMES.WAV.
std::string default_sound_dir();

// Where seat p's wave of this name plays from: dir joined with name when that file exists, else
// the same name beside the seat's character data file (the directory of CHDFNAME(p)), so that a
// character pack unpacked anywhere plays its own waves, else the same name among the program's
// own sounds. A name found nowhere, and the empty name, give dir joined with name as it is.
std::string seat_wave_path(std::int16_t p, const std::string& dir, const std::string& name);

// Reads ahead, off the GUI thread, the directories where seat_wave_path will look for the seats'
// waves (each seat's wave directory and that of its character data file, and WINDIR), so that a
// name in another letter case in a pack of many files does not stall the start of the game.
void read_wave_dirs_ahead();

// Points every player's three default wave keys and the chime into that directory, or into its
// Media subdirectory when it holds no CHIMES.WAV. Wave key 4 is left as it is.
void WAVFINIT();

// Starts the wave file at the DOS-style path and returns at once; a sound still playing is cut
// off. A missing file plays nothing and, when WAVFWARN is 1, is reported in a message box.
void PLAYWAV(const std::string& path);

}  // namespace zorven
