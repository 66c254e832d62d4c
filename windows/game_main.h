// SPDX-License-Identifier: MIT
#pragma once
// frmGAMEMAIN: the main game window. It shows whose move it is, the turn, that player's speed
// and hand and a one-line instruction; a click on one of the eight card buttons, or the key of
// its number, runs the turn loop. From here the score window, the help window and the stop
// dialog are opened.

#include "platform/ui/ui.h"

#include <cstdint>

namespace zorven {

struct GameMainWindow {
    GameMainWindow();

    ui::Form form;
    ui::Label lblTPL;
    ui::Button HELP;
    ui::Button cmdDISPSC;
    ui::Shape Shape1;
    // Cards 1-4 in the upper row and 5-8 in the lower row, each row left to right.
    ui::Indexed<ui::Label, 1, 8> lblCARD;
    ui::Button cmdEND;
    ui::Label lblMES1;
};

// The live main game window, or nullptr when it does not exist.
GameMainWindow* game_main_window();

}  // namespace zorven
