#include "engine/scoring.h"

#include "engine/cards.h"
#include "state/game_state.h"

#include <cmath>

namespace zorven {

std::int16_t CALCSCORE(float pos) {
    // A goal of 0 or less leaves nothing to measure against, and dividing by it is undefined:
    // every position scores 0, so the ranking falls back to seat order.
    if (GOALP <= 0) return 0;
    const double g = GOALP;
    const double k = MAXSCORE;
    const double p = pos;
    double s;
    if (p <= g) {
        s = p / g * k;
    } else {
        s = k / 2 - (p - g) / g * k / 2;
    }
    s = std::floor(s + 0.5);
    // Far from the goal the points leave the 16-bit range. The floor is -32767, not -32768: the
    // descending ranking negates every score, and -32768 has no 16-bit negation, so it would
    // come out first. A position that is not a number scores the floor too.
    if (!(s >= -32767.0)) return -32767;
    if (s > 32767.0) return 32767;
    return static_cast<std::int16_t>(s);
}

void SCOREALL() {
    const std::int16_t t = NOWTURN;
    if (!is_play_turn(t)) return;
    // 1. Every player's points at the current turn.
    const std::int16_t n = seat_count();
    for (std::int16_t p = 1; p <= n; ++p) PLSCORE[p][t] = CALCSCORE(PLPOS[p][t]);
    // 2. The ranking.
    RANKING();
}

void RANKING() {
    const std::int16_t t = NOWTURN;
    if (!is_play_turn(t)) return;
    const std::int16_t n = seat_count();
    // 1. Scores as keys, player numbers as companions.
    for (std::int16_t p = 1; p <= n; ++p) {
        SORTV[p] = PLSCORE[p][t];
        SORTK[p] = p;
    }
    // 2. Descending; ties end up in the order this exact exchange sort leaves them.
    SORT(n, -2);
    // 3. The player at each rank.
    for (std::int16_t r = 1; r <= n; ++r) RANKPL[r] = SORTK[r];
}

}  // namespace zorven
