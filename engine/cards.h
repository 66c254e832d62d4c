#pragma once
// Cards and hands: the random deal and draw, the one exchange sort, names and colours.

#include <cstdint>
#include <string>

#include "engine/game_state.h"

namespace zorven {

void DEALALL();
void DRAWCARD();
void SORTHAND();
void SORT(std::int16_t n, std::int16_t mode);
void SWAPINT(std::int16_t& a, std::int16_t& b);
std::int16_t RANDINT(std::int16_t lo, std::int16_t hi);
std::string CARDNAME(std::int16_t player, std::int16_t card);
Colour CARDCOLOR(std::int16_t player, std::int16_t card);
std::int16_t PICKCARD(std::int16_t mode);

}  // namespace zorven
