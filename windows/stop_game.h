// SPDX-License-Identifier: MIT
#pragma once
// frmSTOPGAME: the stop-game dialog: end the program, or go back to the game while it runs.

#include "platform/ui/ui.h"

namespace zorven {

struct StopGameWindow {
    StopGameWindow();

    ui::Form form;
    ui::Button ENDZORVEN;
    ui::Button RETTOZORVEN;
};

// The live stop dialog, or nullptr when it does not exist.
StopGameWindow* stop_game_window();

}  // namespace zorven
