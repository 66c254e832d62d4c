// SPDX-License-Identifier: MIT
#include "windows/replay.h"

#include "platform/services.h"
#include "windows/forms.h"

namespace zorven {

namespace {

// The title window was closed on the way to the game, so opening it creates it afresh and its
// load starts a new game; the finished game's windows go after it.
void cmdIKU_Click() {
    open_form(frmTITLE);
    close_form(frmREPLAY);
    close_form(frmGAMEMAIN);
}

void cmdDAME_Click() {
    platform::end_program();
}

}  // namespace

ReplayWindow::ReplayWindow()
    : form("リプレイ確認", {2655, 1440, 5805, 1215}),
      lblDOMORE(form, {840, 120, 4695, 375}, "もう１回、しちゃいますかぁ？"),
      cmdIKU(form, {120, 600, 2295, 375}, "しちゃう"),
      cmdDAME(form, {3000, 600, 2655, 375}, "やめちゃう") {
    form.set_focus_order({&cmdIKU, &cmdDAME});

    cmdIKU.on_click = cmdIKU_Click;
    cmdDAME.on_click = cmdDAME_Click;
}

ReplayWindow* replay_window() {
    return live_window<ReplayWindow>.get();
}

}  // namespace zorven
