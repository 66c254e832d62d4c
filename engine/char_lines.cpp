// SPDX-License-Identifier: MIT
#include "engine/char_lines.h"

#include "state/game_state.h"

namespace zorven {

// Sets default lines for seats 2 and 3, from which GETPLMES picks by the sign of the speed change.
void DEFMES() {
    PLMES[2][PMSUP] = "スピードアップ！";
    PLMES[2][PMSKEEP] = "キープ、キープ";
    PLMES[2][PMSDOWN] = "ブレーキ！";
    PLMES[3][PMSUP] = "加速します";
    PLMES[3][PMSKEEP] = "進めないわね、これは";
    PLMES[3][PMSDOWN] = "減速しなきゃ";
}

void GETPLMES(const std::string& kind, std::string& line, std::string& wave) {
    line.clear();
    wave.clear();
    if (kind != "V") return;
    if (NOWPL < 1 || NOWPL > PLMAX || NOWTURN < 1 || NOWTURN > TURNMAX) return;
    // NOWTURN is at least 1 here, so the earlier index stays within the table; speed 5 after 7
    // gives -2, hence PMSDOWN.
    const float d = PLSPEED[NOWPL][NOWTURN] - PLSPEED[NOWPL][NOWTURN - 1];
    std::int16_t message = PMSKEEP;
    std::int16_t sound = WAVFSKEEP;
    if (d > 0) {
        message = PMSUP;
        sound = WAVFSUP;
    } else if (d < 0) {
        message = PMSDOWN;
        sound = WAVFSDOWN;
    }
    // A seat not marked COM keeps the empty line but still gets its wave.
    if (PLCOM[NOWPL] == "COM") line = PLMES[NOWPL][message];
    wave = WAVFNAME[NOWPL][sound];
}

}  // namespace zorven
