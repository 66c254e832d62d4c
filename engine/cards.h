// SPDX-License-Identifier: MIT
#pragma once
// Cards and hands: the random deal and draw, the one exchange sort, names and colours.

#include "platform/random.h"
#include "state/game_state.h"

#include <cstdint>
#include <string>

namespace zorven {

// Whether an index lies inside the shared tables: a seat 1..PLMAX, a card 1..CARDMAX, a turn of
// play 1..TURNMAX (turn 0 is the start and nothing writes it). Routines that index by the cursor
// check these first and do nothing outside them, whatever MAXMEM, MAXTURN or SELCARD hold.
constexpr bool is_seat(int p) {
    return p >= 1 && p <= PLMAX;
}
constexpr bool is_card(int i) {
    return i >= 1 && i <= CARDMAX;
}
constexpr bool is_play_turn(int t) {
    return t >= 1 && t <= TURNMAX;
}

void DEALALL();
void DRAWCARD();
void SORTHAND();
// DRAWCARD, then SORTHAND of the seat that drew: a move's last steps, for a cursor and card
// already inside the tables.
void replace_played_card();
void SORT(std::int16_t n, std::int16_t mode);
void SWAPINT(std::int16_t& a, std::int16_t& b);
std::int16_t RANDINT(std::int16_t lo, std::int16_t hi);
std::string CARDNAME(std::int16_t player, std::int16_t card);
Colour CARDCOLOR(std::int16_t player, std::int16_t card);
// A computer player's pick: RANDINT(1, CARDMAX), its range known, so Int(Rnd x CARDMAX) + 1 (a
// fraction below 1 times CARDMAX truncates to its floor). Inline: every computer's move starts
// with it.
inline std::int16_t PICKCARD(std::int16_t /*mode*/) {
    return static_cast<std::int16_t>(1 + static_cast<int>(platform::rnd_times(CARDMAX)));
}

}  // namespace zorven
