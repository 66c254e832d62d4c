#include "windows/game_main.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmGAMEMAIN_Load() {
    // closes the other windows, NEWTURN, then the status and the hand of the player in turn
}

void lblCARD_Click(std::int16_t index) {
    // the turn loop from the clicked card
    (void)index;
}

void cmdDISPSC_Click() {
    // opens the score window
}

void HELP_Click() {
    // opens the help window
}

void cmdEND_Click() {
    // opens the stop dialog
}

struct CardPlace {
    int left;
    int top;
};
constexpr CardPlace card_places[] = {{360, 840},  {2040, 840},  {3720, 840},  {5400, 840},
                                     {360, 1320}, {2040, 1320}, {3720, 1320}, {5400, 1320}};

}  // namespace

GameMainWindow::GameMainWindow()
    : form("ZORVEN for WINDOWS 0.59P", {150, 3690, 7800, 2190}),
      lblTPL(form, {240, 120, 4455, 495}, ""),
      HELP(form, {4800, 120, 1095, 375}, "ヘルプ"),
      cmdDISPSC(form, {6000, 120, 1575, 375}, "得点表示"),
      Shape1(form, {240, 720, 7575, 1095}),
      cmdEND(form, {240, 1920, 1575, 270}, "ゲーム中断"),
      lblMES1(form, {3000, 1920, 4095, 255}, "切りたいカードをクリックしてね☆ﾐ") {
    for (std::int16_t i = 1; i <= 8; ++i) {
        const CardPlace& at = card_places[i - 1];
        lblCARD.emplace(i, form, ui::Rect{at.left, at.top, 1575, 375}, "");
        lblCARD[i].on_click = [i] { lblCARD_Click(i); };
    }
    form.set_focus_order({&cmdEND, &HELP, &cmdDISPSC});

    form.on_load = frmGAMEMAIN_Load;
    cmdDISPSC.on_click = cmdDISPSC_Click;
    HELP.on_click = HELP_Click;
    cmdEND.on_click = cmdEND_Click;
}

GameMainWindow* game_main_window() {
    return live_window<GameMainWindow>.get();
}

}  // namespace zorven
