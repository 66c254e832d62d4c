// SPDX-License-Identifier: MIT
#include "windows/stop_game.h"

#include "platform/services.h"
#include "state/game_state.h"
#include "windows/forms.h"

namespace zorven {

namespace {

// Runs only when the dialog is created: one opened during the game and left open keeps the
// way back after the last turn.
void frmSTOPGAME_Load() {
    if (GAMEEND != 1) return;
    StopGameWindow* w = stop_game_window();
    if (w == nullptr) return;
    w->form.set_caption("ゲームは終了／得点を確認してね");
    w->RETTOZORVEN.set_enabled(false);
    w->RETTOZORVEN.set_caption("戻れません");
}

// Brings the main game window to the front; this dialog stays open behind it. Left over from
// the finished game, it has no game to go back to.
void RETTOZORVEN_Click() {
    if (between_games) return;
    open_form(frmGAMEMAIN);
}

void ENDZORVEN_Click() {
    platform::end_program();
}

}  // namespace

StopGameWindow::StopGameWindow()
    : form("ゲーム終了の確認", {2025, 2850, 6255, 1335}),
      ENDZORVEN(form, {600, 360, 2535, 615}, "終わっちゃう"),
      RETTOZORVEN(form, {3240, 360, 2535, 615}, "ゲームに戻っちゃう") {
    form.set_focus_order({&RETTOZORVEN, &ENDZORVEN});

    form.on_load = frmSTOPGAME_Load;
    RETTOZORVEN.on_click = RETTOZORVEN_Click;
    RETTOZORVEN.set_fires_on_press(true);
    ENDZORVEN.on_click = ENDZORVEN_Click;
}

StopGameWindow* stop_game_window() {
    return live_window<StopGameWindow>.get();
}

}  // namespace zorven
