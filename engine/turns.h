// SPDX-License-Identifier: MIT
#pragma once
// The rules of a move: taking the played value, RESOLVE, the start of a turn, and the move
// cursor that walks the seats and turns until the game ends. play_move() is one whole move
// without any window, shared by the main game window's turn loop, the tests and the benchmarks.

#include <cstdint>
#include <string>

namespace zorven {

// RESOLVE: the move of NOWPL in NOWTURN (new speed and position), then SCOREALL.
void RESOLVE();
// NEWTURN: every player's speed and position carried into NOWTURN, then SCOREALL.
void NEWTURN();

// The last turn of the race: MAXTURN held to the turns the tables have, 1..TURNMAX.
std::int16_t last_turn();

// TURNCARD(NOWPL, NOWTURN) = the value of card SELCARD, when that card is a speed card.
void take_played_value();

// Moves the cursor to the next seat, starting the next turn with NEWTURN after the last seat.
// After the last seat of the last turn: NOWTURN = last turn, NOWPL = 1, GAMEEND = 1, and the
// result is true so that the caller can announce the end; otherwise false.
bool advance_cursor();

// One move of NOWPL, the first steps of the turn loop: a computer player picks its card, the
// played value is taken, RESOLVE, DRAWCARD, SORTHAND. When played_name is given it receives the
// name of the played card before the card is replaced. The cursor is not advanced. Returns false
// and changes nothing when no move is due (game over, or the cursor or card outside the tables).
bool play_move(std::string* played_name = nullptr);

}  // namespace zorven
