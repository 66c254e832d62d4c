#include "windows/title.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmTITLE_Load() {
    // NEWGAME, close a help window left over, SETTITLE
}

void CALLHELP_Click() {
    // toggles the first line between the version line and the note on this version's limits
}

void cmdCSSETUP_Click() {
    // DEFPLAYERS, open the settings window, close the title
}

}  // namespace

TitleWindow::TitleWindow()
    : form("ZORVEN for WINDOWS", {1110, 2010, 7965, 3000}),
      lblLINE1(form, {600, 600, 6375, 495}, "Label1"),
      lblLINE2(form, {600, 1200, 6495, 495}, "Label2"),
      CALLHELP(form, {840, 2160, 2055, 615}, "このﾊﾞｰｼﾞｮﾝの制限"),
      cmdCSSETUP(form, {4560, 2160, 2775, 615}, "ゲームへ") {
    form.set_focus_order({&CALLHELP, &cmdCSSETUP});

    form.on_load = frmTITLE_Load;
    CALLHELP.on_click = CALLHELP_Click;
    cmdCSSETUP.on_click = cmdCSSETUP_Click;
}

TitleWindow* title_window() {
    return live_window<TitleWindow>.get();
}

}  // namespace zorven
