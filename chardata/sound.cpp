// SPDX-License-Identifier: MIT
#include "chardata/sound.h"

#include "chardata/path_routines.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"

#include <algorithm>
#include <vector>

namespace zorven {

std::string WINDIR() {
    return platform::windows_dir();
}

std::string default_sound_dir() {
    const std::string d = WINDIR();
    // Only the chime is tested, and only here; the Media directory is taken on trust.
    return FEXIST(d + "\\CHIMES.WAV") == 1 ? d : d + "\\Media";
}

std::string seat_wave_path(std::int16_t p, const std::string& dir, const std::string& name) {
    const std::string first = PATHJOIN(dir, name);
    if (name.empty() || FEXIST(first) == 1) return first;
    if (p >= 1 && p <= PLMAX && !CHDFNAME[p].empty()) {
        const std::string dir_of_chd = DIRPART(CHDFNAME[p]);
        const std::string beside = PATHJOIN(dir_of_chd, name);
        if (!dir_of_chd.empty() && FEXIST(beside) == 1) return beside;
    }
    const std::string own = PATHJOIN(default_sound_dir(), name);
    if (FEXIST(own) == 1) return own;
    return first;
}

void read_wave_dirs_ahead() {
    std::vector<std::string> dirs;
    const auto add = [&dirs](const std::string& dos) {
        if (dos.empty()) return;
        const std::string native = platform::find_native(platform::to_native(dos));
        if (std::find(dirs.begin(), dirs.end(), native) == dirs.end()) dirs.push_back(native);
    };
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        add(WAVFDIR[p]);
        if (!CHDFNAME[p].empty()) add(DIRPART(CHDFNAME[p]));
    }
    add(WINDIR());
    platform::read_ahead(std::move(dirs));
}

void WAVFINIT() {
    const std::string d = default_sound_dir();
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        WAVFDIR[p] = d;
        WAVFNAME[p][1] = "TADA.WAV";
        WAVFNAME[p][2] = "DING.WAV";
        WAVFNAME[p][3] = "CHORD.WAV";
    }
    CHIMEWAVF = d + "\\CHIMES.WAV";
}

void PLAYWAV(const std::string& path) {
    // FEXIST's test on the name as it is on disk (UTF-8 or Shift-JIS bytes, in any letter case),
    // looked up and opened once: the player reads the sound from this open file, on its own
    // thread, and never looks the name up again.
    const platform::OpenedFile file = platform::open_for_reading(platform::to_native(path));
    if (file.fd >= 0) {
        platform::play_wave(file.path, file.fd);
        return;
    }
    if (WAVFWARN == 1) platform::message_box("ファイル " + path + " が存在しません");
}

}  // namespace zorven
