// SPDX-License-Identifier: MIT
#pragma once
// frmDISPSC: the score window, interim or final: each player's points, position and overshoot
// warning, and the ranking. Its texts are rebuilt from the game state on load and every repaint;
// the position and rank lines use the fixed-pitch font so that their byte-counted fill lines up.

#include "platform/ui/ui.h"

namespace zorven {

struct ScoreWindow {
    ScoreWindow();

    ui::Form form;
    ui::Label lblICHIHED;  // hidden and disabled, never changed
    ui::Label lblRANKHED;
    ui::Button cmdENDDISPSC;
    ui::Indexed<ui::Label, 1, 3> lblICHI;  // element i is player i
    ui::Indexed<ui::Label, 1, 3> lblRANK;  // element r is rank r
};

// The live score window, or nullptr when it does not exist.
ScoreWindow* score_window();

}  // namespace zorven
