// SPDX-License-Identifier: MIT
#pragma once
// frmREPLAY: the play-again question after a game: start over from the title, or end.

#include "platform/ui/ui.h"

namespace zorven {

struct ReplayWindow {
    ReplayWindow();

    ui::Form form;
    ui::Label lblDOMORE;
    ui::Button cmdIKU;
    ui::Button cmdDAME;
};

// The live play-again dialog, or nullptr when it does not exist.
ReplayWindow* replay_window();

}  // namespace zorven
