#include "windows/replay.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void cmdIKU_Click() {
    // opens the title afresh (a new game), closes this dialog and the main game window
}

void cmdDAME_Click() {
    // ends the program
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
