// SPDX-License-Identifier: MIT
#include "windows/graph.h"

#include "platform/numtext.h"
#include "state/game_state.h"
#include "windows/forms.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorven {

namespace {

// The window whose paint handler runs; the drawing routines draw on it.
GraphWindow* painting = nullptr;

GraphWindow* target() {
    return painting != nullptr ? painting : graph_window();
}

// floor(v + 0.5) as a pixel. Far-off points are held well outside any window (a line towards
// them keeps its direction to within a fraction of a pixel) so that the conversion is defined.
int to_pixel(double v) {
    constexpr double far = 1 << 24;
    return static_cast<int>(std::floor(std::clamp(v, -far, far) + 0.5));
}

// A floored value as a whole number for num_text.
long long floored(double v) {
    constexpr double big = 1e15;
    return static_cast<long long>(std::floor(std::clamp(v, -big, big)));
}

// The players and turns that the tables hold, of those the game has.
int drawn_players() {
    return std::min<int>(MAXMEM, PLMAX);
}
int drawn_turns() {
    return std::min<int>(MAXTURN, TURNMAX);
}

// GRAPHSETUP has given the plot a width and a height.
bool geometry_set_up() {
    return GRX100 != GRX0 && GRY100 != GRY0;
}

// Neither axis of the plot is empty, so GRX and GRY divide by something.
bool plot_defined() {
    return MAXTURN != 0 && GRVMAX != GRVMIN;
}

void set_label(ui::Label& l, const std::string& caption, Colour fore, Colour back) {
    l.set_caption(caption);
    // Unchanged properties are left alone: a change would schedule yet another repaint.
    if (l.fore_colour() != fore) l.set_fore_colour(fore);
    if (l.back_colour() != back) l.set_back_colour(back);
}

void set_visible(ui::Control& c, bool visible) {
    if (c.visible() != visible) c.set_visible(visible);
}

// The paint handler: DRAWGRAPH's drawing steps on a cleared surface.
void frmgraph_Paint(GraphWindow& w) {
    if (!geometry_set_up()) return;
    painting = &w;

    // A cleared surface.
    w.form.canvas().clear();

    // The position axis runs from 0 to the goal.
    GRVMIN = 0;
    GRVMAX = GOALP;

    // Frame, text lines and legend.
    GRFRAME();

    // One line per player, later players over earlier ones.
    if (plot_defined()) {
        for (std::int16_t p = 1; p <= drawn_players(); ++p) {
            for (std::int16_t t = 1; t <= drawn_turns(); ++t) GRPLOT(p, t);
        }
    }

    painting = nullptr;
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
    // A picture beside the game: the keyboard stays with the main game window and its boxes.
    form.set_takes_keyboard(false);
    lblGRSETUMEI.set_enabled(false);
    lblGRSETUMEI2.set_enabled(false);
    // The size GRAPHSETUP chose, in pixels, once it has run.
    if (graph_outer_width > 0 && graph_outer_height > 0) {
        form.set_outer_size_px(graph_outer_width, graph_outer_height);
    }

    form.on_paint = [this] { frmgraph_Paint(*this); };
}

GraphWindow* graph_window() {
    return live_window<GraphWindow>.get();
}

void DRAWGRAPH() {
    // Shown; created on first use.
    open_form(frmgraph);
    // Cleared and drawn again from the state by its paint handler.
    if (GraphWindow* w = graph_window()) w->form.request_repaint();
    // The main game window back in front (only raised: it is never created from here).
    if (form_exists(frmGAMEMAIN)) open_form(frmGAMEMAIN);
}

void GRFRAME() {
    GraphWindow* w = target();
    if (w == nullptr) return;
    ui::Canvas& canvas = w->form.canvas();

    // The position axis.
    GRVMIN = 0;
    GRVMAX = GOALP;

    // Time axis at position 0, goal line, position axis at turn 0, last turn.
    const int x0 = GRXP(0);
    const int x1 = GRXP(100);
    const int y0 = GRYP(0);
    const int y1 = GRYP(100);
    canvas.line(x0, y0, x1, y0, COLBLACK);
    canvas.line(x0, y1, x1, y1, COLBLUE);
    canvas.line(x0, y0, x0, y1, COLBLACK);
    canvas.line(x1, y0, x1, y1, COLBLUE);

    // A cursor inside the tables, to read the current player's position and the speeds.
    const bool turn_ok = NOWTURN >= 0 && NOWTURN <= TURNMAX;
    const bool player_ok = NOWPL >= 1 && NOWPL <= PLMAX;

    // Axis ranges and the ideal speed: the distance left over the turns left.
    std::string line1 =
        "タテ／位置 0-" + num_text(GOALP) + "  ヨコ／時間(ﾀｰﾝ) 0- " + num_text(MAXTURN);
    const int left = MAXTURN - NOWTURN;
    if (left > 0 && turn_ok && player_ok) {
        const double rest = std::floor(static_cast<double>(GOALP) - PLPOS[NOWPL][NOWTURN]);
        line1 += "  現在の理想速度 " + num_text(floored(rest / left));
    }
    w->lblGRSETUMEI.set_caption(line1);

    // Every player's current speed.
    std::string line2 = "現在の速度 ﾌﾟﾚｰﾔｰ";
    if (turn_ok) {
        for (std::int16_t i = 1; i <= drawn_players(); ++i) {
            line2 += num_text(i) + "/" + num_text(floored(PLSPEED[i][NOWTURN])) + " ";
        }
    }
    w->lblGRSETUMEI2.set_caption(line2);

    // Legend: one entry per player in the player's colour, the others hidden.
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        ui::Label& entry = w->lblCPL[i - 1];
        if (i <= MAXMEM) {
            set_label(entry, num_text(i) + "." + PLNAME[i], PLCOLOR[i], COLWHITE);
            set_visible(entry, true);
        } else {
            set_visible(entry, false);
        }
    }
}

void GRPLOT(std::int16_t p, std::int16_t t) {
    // Only players and turns of this game.
    if (p <= 0 || p > MAXMEM || t <= 0 || t > MAXTURN) return;
    // Moves made so far: earlier turns, and this turn up to the player in turn. Once the
    // game is over every move is made, although the cursor stands on player 1 of the last turn.
    const bool made = GAMEEND != 0 || t < NOWTURN || (t == NOWTURN && p <= NOWPL);
    if (made) GRLINE(p, t);
}

void GRLINE(std::int16_t p, std::int16_t t) {
    // The checks of GRPLOT, the tables' bounds, and a plot to draw in.
    if (p <= 0 || p > MAXMEM || t <= 0 || t > MAXTURN) return;
    if (p > PLMAX || t > TURNMAX || !plot_defined()) return;
    GraphWindow* w = target();
    if (w == nullptr) return;

    // From the position before the move to the position after it; turn 1 starts at turn 0.
    w->form.canvas().line(GRX(t - 1), GRY(PLPOS[p][t - 1]), GRX(t), GRY(PLPOS[p][t]), PLCOLOR[p]);
}

int GRXP(double v) {
    return to_pixel(GRX0 + (GRX100 - GRX0) * (v / 100));
}

int GRYP(double v) {
    return to_pixel(GRY0 + (GRY100 - GRY0) * (v / 100));
}

int GRX(double t) {
    if (MAXTURN == 0) return GRXP(0);
    return GRXP(t / MAXTURN * 100);
}

int GRY(double x) {
    if (GRVMAX == GRVMIN) return GRYP(0);
    return GRYP((x - GRVMIN) / (GRVMAX - GRVMIN) * 100);
}

}  // namespace zorven
