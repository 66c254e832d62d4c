#include "windows/score.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmDISPSC_Load() {
    // DISPSCCLR, SCOREALL, DISPSCSET; at the end of the game the OK caption and the chime
}

void frmDISPSC_Paint() {
    // SCOREALL, DISPSCSET
}

void cmdENDDISPSC_Click() {
    // back to the game and close, or after the last turn the play-again dialog
}

}  // namespace

ScoreWindow::ScoreWindow()
    : form("得点表示", {255, 405, 8805, 3960}),
      lblICHIHED(form, {240, 240, 2055, 375}, "XX１．位置ポイント"),
      lblRANKHED(form, {240, 1800, 2055, 255}, "ランク表示"),
      cmdENDDISPSC(form, {3120, 3360, 2055, 495}, "ＯＫ") {
    using ui::Rect;
    lblICHI.emplace(1, form, Rect{480, 600, 8175, 255}, "位置1");
    lblICHI.emplace(2, form, Rect{480, 960, 8055, 255}, "位置2");
    lblICHI.emplace(3, form, Rect{480, 1320, 8055, 255}, "位置3");
    lblRANK.emplace(1, form, Rect{480, 2160, 7215, 255}, "ランク１");
    lblRANK.emplace(2, form, Rect{480, 2520, 7215, 255}, "ランク２");
    lblRANK.emplace(3, form, Rect{480, 2880, 7215, 255}, "ランク３");
    for (int i = 1; i <= 3; ++i) {
        lblICHI[i].set_fixed_pitch(true);
        lblRANK[i].set_fixed_pitch(true);
    }
    lblICHIHED.set_visible(false);
    lblICHIHED.set_enabled(false);
    form.set_focus_order({&cmdENDDISPSC});

    form.on_load = frmDISPSC_Load;
    form.on_paint = frmDISPSC_Paint;
    cmdENDDISPSC.on_click = cmdENDDISPSC_Click;
}

ScoreWindow* score_window() {
    return live_window<ScoreWindow>.get();
}

}  // namespace zorven
