#pragma once
// frmgraph: the progress graph, every player's position over the turns, with two text lines
// and a legend above the plot. Its outer size comes from GRAPHSETUP when it is created.

#include "platform/qt/ui.h"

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

}  // namespace zorven
