// SPDX-License-Identifier: MIT
#include "engine/graph_setup.h"

#include "state/game_state.h"

namespace zorven {

// Fixes a plot area 300 wide and 170 high, GRY0 below GRY100 on screen.
void GRAPHSETUP() {
    graph_outer_width = 500;
    graph_outer_height = 210;
    GRX0 = 100;
    GRX100 = 400;
    GRY0 = 180;
    GRY100 = 10;
}

}  // namespace zorven
