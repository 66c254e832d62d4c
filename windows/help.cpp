// SPDX-License-Identifier: MIT
#include "windows/help.h"

#include "state/game_state.h"
#include "windows/forms.h"

namespace zorven {

namespace {

// Brings the main game window to the front; this window stays open behind it. The title's load
// closes it, so between games it is not there; if it were, it would have no game to go back to.
void cmdRETTOGAME_Click() {
    if (between_games) return;
    open_form(frmGAMEMAIN);
}

}  // namespace

HelpWindow::HelpWindow()
    : form("ZORVEN FOR WIN ヘルプ", {1470, 1695, 7965, 1965}),
      Label2(form, {360, 360, 7215, 255}, "ゴールの手前をめざしてください。近いほど高得点です。"),
      Label3(form, {360, 720, 7455, 255}, "（オーバーはダメ！　(半分以下に)減点されます）"),
      Label4(form, {480, 1080, 7335, 255}, "勝敗は、最終ターン終了時に決まります。"),
      cmdRETTOGAME(form, {4320, 1440, 3135, 375}, "ゲームに戻る") {
    form.set_focus_order({&cmdRETTOGAME});

    cmdRETTOGAME.on_click = cmdRETTOGAME_Click;
    cmdRETTOGAME.set_fires_on_press(true);
}

HelpWindow* help_window() {
    return live_window<HelpWindow>.get();
}

}  // namespace zorven
