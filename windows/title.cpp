// SPDX-License-Identifier: MIT
#include "windows/title.h"

#include "engine/new_game.h"
#include "state/game_state.h"
#include "windows/forms.h"

#include <string>

namespace zorven {

namespace {

const std::string version_line = "ZORVEN FOR WINDOWS Ver.0.59P('96/03/18 AM3)";
const std::string credit_line = "(C) ZORVEN 開発チーム";
const std::string limits_note = "このバージョンでは、加減速カード＋簡易グラフのみです";

// Runs every time the window is created: at program start and for every further game, which is
// what makes a replay start from a fresh game.
void frmTITLE_Load() {
    NEWGAME();
    // Until the settings start the next game, whatever windows come and go. The game before's
    // result and stop dialog stay on the screen until then, and their ways back do nothing.
    between_games = true;
    // A help window left open by the game before.
    close_form(frmHELP);
    SETTITLE();
}

// TITLEMODE outlives the window, so after a replay the first click may only rewrite the lines.
void CALLHELP_Click() {
    TitleWindow* w = title_window();
    if (w == nullptr) return;
    if (TITLEMODE == 0) {
        w->lblLINE1.set_caption(limits_note);
        TITLEMODE = 1;
    } else {
        SETTITLE();
        TITLEMODE = 0;
    }
}

void cmdCSSETUP_Click() {
    DEFPLAYERS();
    open_form(frmCSSETUP);
    close_form(frmTITLE);
}

}  // namespace

void SETTITLE() {
    TitleWindow* w = title_window();
    if (w == nullptr) return;
    w->lblLINE1.set_caption(version_line);
    w->lblLINE2.set_caption(credit_line);
}

TitleWindow::TitleWindow()
    : form("ZORVEN for WINDOWS", {1110, 2010, 7965, 3000}),
      lblLINE1(form, {600, 600, 6375, 495}, "Label1"),
      lblLINE2(form, {600, 1200, 6495, 495}, "Label2"),
      CALLHELP(form, {840, 2160, 2055, 615}, "このﾊﾞｰｼﾞｮﾝの制限"),
      cmdCSSETUP(form, {4560, 2160, 2775, 615}, "ゲームへ") {
    form.set_focus_order({&CALLHELP, &cmdCSSETUP});

    form.on_load = frmTITLE_Load;
    CALLHELP.on_click = CALLHELP_Click;
    cmdCSSETUP.on_click = cmdCSSETUP_Click;
}

TitleWindow* title_window() {
    return live_window<TitleWindow>.get();
}

}  // namespace zorven
