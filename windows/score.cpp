// SPDX-License-Identifier: MIT
#include "windows/score.h"

#include "chardata/sound.h"
#include "engine/cards.h"
#include "engine/scoring.h"
#include "platform/cp932.h"
#include "platform/numtext.h"
#include "state/game_state.h"
#include "windows/forms.h"

#include <cmath>
#include <string>

namespace zorven {

namespace {

// A name padded with spaces and cut to its first width bytes of CP932. A full-width character
// that would straddle the cut is left out whole, so such a field is one byte short.
std::string name_field(const std::string& name, std::size_t width) {
    return platform::cp932_cut(name + std::string(24, ' '), width);
}

void DISPSCCLR() {
    ScoreWindow* w = score_window();
    if (w == nullptr) return;
    for (int i = 1; i <= 3; ++i) {
        w->lblICHI[i].set_caption("");
        w->lblRANK[i].set_caption("");
    }
}

void DISPSCSET() {
    // Everybody's score and rank at the current turn.
    SCOREALL();
    ScoreWindow* w = score_window();
    if (w == nullptr) return;
    // The caption tells the result from an interim view.
    const std::string stars = "☆☆☆☆☆☆☆☆☆☆☆☆";
    w->form.set_caption(stars + (GAMEEND == 1 ? " 結果発表 " : " 途中経過 ") + stars);
    const std::int16_t t = NOWTURN;
    if (t < 0 || t > TURNMAX) return;
    const std::int16_t n = seat_count();
    // Position lines, in player order.
    for (std::int16_t i = 1; i <= n; ++i) {
        const float pos = PLPOS[i][t];
        std::string line = "  PLAYER" + num_text(i) + " " + name_field(PLNAME[i], 20) + "  " +
                           num_text(PLSCORE[i][t]) + "/" + num_text(MAXSCORE) + "（←位置" +
                           num_text(static_cast<long long>(std::floor(pos))) + "/" +
                           num_text(GOALP) + ")";
        if (pos > GOALP) line += "[位置ｵｰﾊﾞｰ]";
        w->lblICHI[i].set_caption(line);
    }
    // Rank lines, in rank order.
    for (std::int16_t r = 1; r <= n; ++r) {
        const std::int16_t p = RANKPL[r];
        if (!is_seat(p)) continue;
        w->lblRANK[r].set_caption("  RANK" + num_text(r) + " PL." + num_text(p) +
                                  name_field(PLNAME[p], 24) + " SCORE" + num_text(PLSCORE[p][t]));
    }
}

void frmDISPSC_Load() {
    DISPSCCLR();
    SCOREALL();
    DISPSCSET();
    if (GAMEEND == 1) {
        if (ScoreWindow* w = score_window()) w->cmdENDDISPSC.set_caption("ゲーム終了");
        PLAYWAV(CHIMEWAVF);
    }
}

// Between games the state already holds the next game, so the finished game's result is left
// as it was drawn.
void frmDISPSC_Paint() {
    if (between_games) return;
    SCOREALL();
    DISPSCSET();
}

void cmdENDDISPSC_Click() {
    // The finished game's window, left on the screen for the title and settings: it only goes.
    if (between_games) {
        close_form(frmDISPSC);
        return;
    }
    if (GAMEEND == 1) {
        open_form(frmREPLAY);
        return;
    }
    open_form(frmGAMEMAIN);
    close_form(frmDISPSC);
}

}  // namespace

ScoreWindow::ScoreWindow()
    : form("得点表示", {255, 405, 8805, 3960}),
      lblICHIHED(form, {240, 240, 2055, 375}, "XX１．位置ポイント"),
      lblRANKHED(form, {240, 1800, 2055, 255}, "ランク表示"),
      cmdENDDISPSC(form, {3120, 3360, 2055, 495}, "ＯＫ") {
    using ui::Rect;
    lblICHI.emplace(1, form, Rect{480, 600, 8175, 255}, "位置1");
    lblICHI.emplace(2, form, Rect{480, 960, 8055, 255}, "位置2");
    lblICHI.emplace(3, form, Rect{480, 1320, 8055, 255}, "位置3");
    lblRANK.emplace(1, form, Rect{480, 2160, 7215, 255}, "ランク１");
    lblRANK.emplace(2, form, Rect{480, 2520, 7215, 255}, "ランク２");
    lblRANK.emplace(3, form, Rect{480, 2880, 7215, 255}, "ランク３");
    for (int i = 1; i <= 3; ++i) {
        lblICHI[i].set_fixed_pitch(true);
        lblRANK[i].set_fixed_pitch(true);
    }
    lblICHIHED.set_visible(false);
    lblICHIHED.set_enabled(false);
    form.set_focus_order({&cmdENDDISPSC});

    form.on_load = frmDISPSC_Load;
    form.on_paint = frmDISPSC_Paint;
    cmdENDDISPSC.on_click = cmdENDDISPSC_Click;
    cmdENDDISPSC.set_fires_on_press(true);
}

ScoreWindow* score_window() {
    return live_window<ScoreWindow>.get();
}

}  // namespace zorven
