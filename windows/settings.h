// SPDX-License-Identifier: MIT
#pragma once
// frmCSSETUP: the game settings window. Number of players, each seat's kind and name, the course
// with its goal and last turn; from here the character editor is opened for seat 2 or 3 and the
// game is started.

#include "platform/ui/ui.h"

#include <cstdint>

namespace zorven {

struct SettingsWindow {
    SettingsWindow();

    ui::Form form;
    ui::Shape Shape1;  // frames lblPLSETUP
    ui::TextBox txtMAXMEM;
    ui::Shape Shape2;  // frames lblCSSETUP(0)
    ui::Label lblPLSETUP;
    ui::ComboBox cmbCSSETUP;
    ui::TextBox txtGOALP;
    ui::Label lblGOALP;
    ui::TextBox txtMAXTURN;
    ui::Label lblMAXTURN;
    ui::Button cmdGAMESTART;
    ui::Line Line1;  // the vertical rule between the player half and the course half
    ui::Line Line4;  // the horizontal rule above cmdGAMESTART

    ui::Indexed<ui::Label, 0, 1> lblPLHM;
    ui::Indexed<ui::Label, 0, 1> lblCSSETUP;
    ui::Indexed<ui::Label, 0, 3> lblPLNAME;
    ui::Indexed<ui::ComboBox, 0, 2> cmbPLCOM;   // element i - 1 is seat i
    ui::Indexed<ui::TextBox, 1, 3> txtPLNAME;   // at most 24 bytes each
    ui::Indexed<ui::Button, 1, 2> cmdMESSETUP;  // the editor for seat k + 1
};

// The live settings window, or nullptr when it does not exist.
SettingsWindow* settings_window();

// The routines of this window; each works on the live window and the game state.
// SETCOURSELIST: the course names and the course list. SETKINDLIST: the kind lists.
// SHOWSETUP: clamps the number of players and the course, then shows the state.
// READSETUP: takes the controls into the state. STARTGAME: opens the main game window.
void SETCOURSELIST();
void SETKINDLIST();
void SHOWSETUP();
void READSETUP();
void STARTGAME();

}  // namespace zorven
