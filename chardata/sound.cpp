#include "chardata/sound.h"

#include "chardata/path_routines.h"
#include "engine/game_state.h"
#include "platform/paths.h"
#include "platform/services.h"

namespace zorven {

std::string WINDIR() {
    return platform::windows_dir();
}

void WAVFINIT() {
    std::string d = WINDIR();
    // Only the chime is tested, and only here; the Media directory is taken on trust.
    if (FEXIST(d + "\\CHIMES.WAV") == 0) d = d + "\\Media";
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        WAVFDIR[p] = d;
        WAVFNAME[p][1] = "TADA.WAV";
        WAVFNAME[p][2] = "DING.WAV";
        WAVFNAME[p][3] = "CHORD.WAV";
    }
    CHIMEWAVF = d + "\\CHIMES.WAV";
}

void PLAYWAV(const std::string& path) {
    if (FEXIST(path) == 1) {
        platform::play_wave(platform::to_native(path));
        return;
    }
    if (WAVFWARN == 1) platform::message_box("ファイル " + path + " が存在しません");
}

}  // namespace zorven
