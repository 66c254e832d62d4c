// SPDX-License-Identifier: MIT
#pragma once
// Scoring and ranking: the points of a position, every player's score at the current turn, and
// the order of the players by score.

#include "state/game_state.h"

#include <algorithm>
#include <cstdint>

namespace zorven {

// The points of a position against GOALP and MAXSCORE. A goal of 0 or less gives 0 points for
// every position; results are held to -32767..32767 (see scoring.cpp).
std::int16_t CALCSCORE(float pos);
// Scores players 1..seat_count() at NOWTURN into PLSCORE, then RANKING.
void SCOREALL();
// Orders the players by PLSCORE at NOWTURN into RANKPL with SORT's exact exchange order.
void RANKING();

// The number of seats in the race: MAXMEM held to the seats the tables have, 1..PLMAX.
inline std::int16_t seat_count() {
    return std::clamp<std::int16_t>(MAXMEM, 1, PLMAX);
}

}  // namespace zorven
