// SPDX-License-Identifier: MIT
#pragma once
// frmGETFILENAME: the file picker. Drive, directory and file lists with the editor's name
// pattern, and a name box; OK or cancel hands the answer back to the editor.

#include "platform/ui/ui.h"

namespace zorven {

struct FilePickerWindow {
    FilePickerWindow();

    ui::Form form;
    ui::Label lblFILENAME;
    ui::Label lblGFINFO;
    ui::Button cmdOK;
    ui::TextBox txtGFFNAME;
    ui::FileList File1;
    ui::Label lblWAVFNAME;
    ui::Button cmdCAN;
    ui::DirList Dir1;
    ui::DriveList Drive1;
    ui::Label Label1;
    ui::Label lblFILEKIND;
};

// The live file picker, or nullptr when it does not exist.
FilePickerWindow* file_picker_window();

}  // namespace zorven
