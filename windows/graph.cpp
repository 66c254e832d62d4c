#include "windows/graph.h"

#include "engine/game_state.h"
#include "windows/forms.h"

namespace zorven {

namespace {

void frmgraph_Paint() {
    // DRAWGRAPH: frame, text lines, legend and every player's line on a cleared surface
}

}  // namespace

GraphWindow::GraphWindow()
    : form("ZORVEN WIN 0.55 / グラフ", {150, 525, 8085, 2655}),
      lblGRSETUMEI(form, {120, 120, 7455, 375}, "lblGRSETUMEI"),
      lblGRSETUMEI2(form, {120, 480, 7455, 375}, "lblGRSETUMEI2") {
    using ui::Rect;
    lblCPL.emplace(0, form, Rect{0, 960, 1095, 255}, "");
    lblCPL.emplace(1, form, Rect{0, 1200, 1095, 255}, "");
    lblCPL.emplace(2, form, Rect{0, 1440, 1095, 255}, "");
    lblGRSETUMEI.set_enabled(false);
    lblGRSETUMEI2.set_enabled(false);
    // The size GRAPHSETUP chose, in pixels, once it has run.
    if (graph_outer_width > 0 && graph_outer_height > 0) {
        form.set_outer_size_px(graph_outer_width, graph_outer_height);
    }

    form.on_paint = frmgraph_Paint;
}

GraphWindow* graph_window() {
    return live_window<GraphWindow>.get();
}

}  // namespace zorven
