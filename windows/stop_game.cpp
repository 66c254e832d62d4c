#include "windows/stop_game.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmSTOPGAME_Load() {
    // after the last turn: the game-over caption, and the way back disabled
}

void RETTOZORVEN_Click() {
    // brings the main game window to the front; this dialog stays open
}

void ENDZORVEN_Click() {
    // ends the program
}

}  // namespace

StopGameWindow::StopGameWindow()
    : form("ゲーム終了の確認", {2025, 2850, 6255, 1335}),
      ENDZORVEN(form, {600, 360, 2535, 615}, "終わっちゃう"),
      RETTOZORVEN(form, {3240, 360, 2535, 615}, "ゲームに戻っちゃう") {
    form.set_focus_order({&RETTOZORVEN, &ENDZORVEN});

    form.on_load = frmSTOPGAME_Load;
    RETTOZORVEN.on_click = RETTOZORVEN_Click;
    ENDZORVEN.on_click = ENDZORVEN_Click;
}

StopGameWindow* stop_game_window() {
    return live_window<StopGameWindow>.get();
}

}  // namespace zorven
