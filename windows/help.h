// SPDX-License-Identifier: MIT
#pragma once
// frmHELP: three fixed lines on how the game is won, and the way back to the game.

#include "platform/ui/ui.h"

namespace zorven {

struct HelpWindow {
    HelpWindow();

    ui::Form form;
    ui::Label Label2;
    ui::Label Label3;
    ui::Label Label4;
    ui::Button cmdRETTOGAME;
};

// The live help window, or nullptr when it does not exist.
HelpWindow* help_window();

}  // namespace zorven
