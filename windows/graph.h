// SPDX-License-Identifier: MIT
#pragma once
// frmgraph: the progress graph, every player's position over the turns, with two text lines
// and a legend above the plot. Its outer size comes from GRAPHSETUP when it is created.
//
// The picture is a function of the game state: every repaint clears the window and draws the
// frame, the texts, the legend and all lines again. DRAWGRAPH only shows the window and asks
// for that repaint. The two text lines are transparent labels, so the frame and the plot lines
// show through them.
//
// Degenerate games: a goal of 0 or a last turn of 0 has no plot (the mapping would divide by
// zero); the frame, texts and legend are still drawn. Players beyond the tables' three seats
// and turns beyond their fifty are not drawn, and a cursor outside the tables leaves out the
// numbers that would be read through it. Before GRAPHSETUP has run the window stays as created.

#include "platform/ui/ui.h"

#include <cstdint>

namespace zorven {

struct GraphWindow {
    GraphWindow();

    ui::Form form;
    ui::Label lblGRSETUMEI;
    ui::Label lblGRSETUMEI2;
    ui::Indexed<ui::Label, 0, 2> lblCPL;  // element i - 1 is player i
};

// The live graph window, or nullptr when it does not exist.
GraphWindow* graph_window();

// Shows the graph window (created on first use), has it redrawn from the state and brings the
// main game window back to the front. Called by the turn loop after every move.
void DRAWGRAPH();

// The drawing steps of a repaint. They draw on the graph window being repainted, else on the
// live one, and do nothing when there is none.
void GRFRAME();
void GRPLOT(std::int16_t p, std::int16_t t);
void GRLINE(std::int16_t p, std::int16_t t);

// Pixel coordinates: a percentage of the time or position axis, a turn, a position; each
// rounded with floor(v + 0.5). With a last turn of 0, GRX gives the left edge; with a goal
// of 0, GRY gives the bottom edge.
int GRXP(double v);
int GRYP(double v);
int GRX(double t);
int GRY(double x);

}  // namespace zorven
