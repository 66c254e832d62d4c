// SPDX-License-Identifier: MIT
#pragma once
// frmMESSETUP: the character editor for seat NOWPL. Its four most used lines, four wave files and
// two comments; loading and saving a character data file and picking wave files through the
// file picker, testing each sound, and the way back to the settings window.

#include "platform/ui/ui.h"

#include <cstdint>

namespace zorven {

struct EditorWindow {
    EditorWindow();

    ui::Form form;
    ui::Label lblWHO;
    ui::Button cmdLOADCHD;
    ui::Button cmdSAVECHD;
    ui::Label lblSCHDFNAME;
    ui::Label lblCHDFNAME;
    ui::Label lblSWAVFDIR;
    ui::Label lblWAVFDIR;  // hidden: holds the editor's wave directory
    ui::Label Label1;
    ui::TextBox txtYOURINFO;
    ui::TextBox txtWAVFINFO;
    ui::Label Label3;
    ui::Button cmdRET;

    ui::Indexed<ui::Label, 0, 7> lblMESKM;
    ui::Indexed<ui::TextBox, 0, 3> txtMESNAI;
    ui::Indexed<ui::TextBox, 0, 3> txtWAVFNAME;
    ui::Indexed<ui::Button, 0, 3> cmdGETWAVFNAME;
    ui::Indexed<ui::Button, 0, 3> cmdWAVTEST;
};

// The live editor window, or nullptr when it does not exist.
EditorWindow* editor_window();

// Seat NOWPL's character data into the editor's controls (all but lblCHDFNAME), and back.
void MESSHOW();
void MESGET();

}  // namespace zorven
