// SPDX-License-Identifier: MIT
#pragma once
// frmTITLE: the start-up window. Its load handler prepares a new game; it shows the version and
// credit lines, a note on this version's limits, and the way on to the settings window.

#include "platform/ui/ui.h"

namespace zorven {

struct TitleWindow {
    TitleWindow();

    ui::Form form;
    ui::Label lblLINE1;
    ui::Label lblLINE2;
    ui::Button CALLHELP;
    ui::Button cmdCSSETUP;
};

// The live title window, or nullptr when it does not exist.
TitleWindow* title_window();

// Writes the version line and the credit line into the live title window.
void SETTITLE();

}  // namespace zorven
