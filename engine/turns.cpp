// SPDX-License-Identifier: MIT
#include "engine/turns.h"

#include "engine/cards.h"
#include "engine/scoring.h"
#include "state/game_state.h"

#include <algorithm>
#include <string_view>

namespace zorven {

using namespace std::string_view_literals;

std::int16_t last_turn() {
    return std::clamp<std::int16_t>(MAXTURN, 1, TURNMAX);
}

namespace {
// Only a speed card has a value to play; other kinds leave TURNCARD as it is.
void take_value(std::int16_t p, std::int16_t c, std::int16_t t) {
    if (CARDKIND[p][c].is('S')) TURNCARD[p][t] = CARDV[p][c];
}
}  // namespace

void take_played_value() {
    const std::int16_t p = NOWPL;
    const std::int16_t c = SELCARD;
    if (!is_seat(p) || !is_card(c) || !is_play_turn(NOWTURN)) return;
    take_value(p, c, NOWTURN);
}

namespace {
// RESOLVE's new speed and position for seat p in turn t, both inside the tables.
void resolve(std::int16_t p, std::int16_t t) {
    // The card's value is added to the speed.
    PLSPEED[p][t] = PLSPEED[p][t - 1] + TURNCARD[p][t];
    // The speed changes evenly over the turn, so the distance is the mean of old and new.
    PLPOS[p][t] = PLPOS[p][t - 1] + (PLSPEED[p][t] + PLSPEED[p][t - 1]) / 2;
}
}  // namespace

void RESOLVE() {
    const std::int16_t p = NOWPL;
    const std::int16_t t = NOWTURN;
    if (!is_seat(p) || !is_play_turn(t)) return;
    resolve(p, t);
    // Everybody's score and rank.
    SCOREALL();
}

void NEWTURN() {
    const std::int16_t t = NOWTURN;
    // Nobody has moved yet in this turn: everyone stands where the last turn left them.
    if (is_play_turn(t)) {
        const std::int16_t n = seat_count();
        for (std::int16_t i = 1; i <= n; ++i) {
            PLSPEED[i][t] = PLSPEED[i][t - 1];
            PLPOS[i][t] = PLPOS[i][t - 1];
        }
    }
    // Everybody's score and rank.
    SCOREALL();
}

bool advance_cursor() {
    // The next seat.
    ++NOWPL;
    // After the last seat, the next turn, or the end after the last turn.
    if (NOWPL > seat_count()) {
        ++NOWTURN;
        NOWPL = 1;
        if (NOWTURN <= last_turn()) {
            NEWTURN();
        } else {
            NOWTURN = last_turn();
            GAMEEND = 1;
            return true;
        }
    }
    return false;
}

namespace {
// The played card's name, for the caller that shows it; out of line, so that a move that asks for
// no name builds no text and sets up no frame for one.
[[gnu::noinline, gnu::cold]] void name_played(std::string& name) {
    name = CARDNAME(NOWPL, SELCARD);
}

// A move after the card is chosen: its value taken, speed and position, scores and ranking, and
// the hand refilled and sorted; seat, card and turn inside the tables. The routines it calls leave
// nothing to carry between them, so the move keeps nothing across its calls.
void play_card(std::int16_t p, std::int16_t c, std::int16_t t) {
    // The played value.
    take_value(p, c, t);
    // Speed, position, scores and ranking: RESOLVE.
    resolve(p, t);
    SCOREALL();
    // The played card is replaced (DRAWCARD) and the mover's hand put in order again
    // (SORTHAND), in one call.
    replace_played_card();
}
}  // namespace

bool play_move(std::string* played_name) {
    if (GAMEEND != 0 || !is_seat(NOWPL) || !is_play_turn(NOWTURN)) return false;
    // A computer player plays a random card; the clicked one is not used.
    if (PLCOM[NOWPL] == "COM"sv) SELCARD = PICKCARD(0);
    if (!is_card(SELCARD)) return false;
    if (played_name != nullptr) name_played(*played_name);
    // The cursor and the card as checked above (the pick and the name write neither).
    play_card(NOWPL, SELCARD, NOWTURN);
    return true;
}

}  // namespace zorven
