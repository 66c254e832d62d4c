#include "chardata/sound.h"

#include "chardata/path_routines.h"
#include "engine/game_state.h"
#include "platform/services.h"

namespace zorven {

std::string WINDIR() { return platform::windows_dir(); }

void WAVFINIT() {
    std::string d = WINDIR();
    if (FEXIST(d + "\\CHIMES.WAV") == 0) d = d + "\\Media";
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        WAVFDIR[p] = d;
        WAVFNAME[p][1] = "TADA.WAV";
        WAVFNAME[p][2] = "DING.WAV";
        WAVFNAME[p][3] = "CHORD.WAV";
    }
    CHIMEWAVF = d + "\\CHIMES.WAV";
}

}  // namespace zorven
