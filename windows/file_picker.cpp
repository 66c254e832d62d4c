// SPDX-License-Identifier: MIT
#include "windows/file_picker.h"

#include "state/game_state.h"
#include "windows/forms.h"

#include <string>

namespace zorven {

namespace {

void GFREFRESH() {
    FilePickerWindow* w = file_picker_window();
    if (w == nullptr) return;
    // The directory the file list shows.
    std::string d = w->File1.path();
    // The kind of file asked for.
    w->lblFILEKIND.set_caption(GFKIND);
    // The root of a drive (C:\) becomes the drive alone, so the backslash below is not doubled.
    if (!d.empty() && d.back() == '\\') d = d.substr(0, 2);
    // Setting the pattern reloads the list, which would drop the selection: only on a change.
    if (w->File1.pattern() != GFPATTERN) w->File1.set_pattern(GFPATTERN);
    // The name box: that directory and the selected file.
    w->txtGFFNAME.set_text(d + "\\" + w->File1.file_name());
}

// The answer goes back to the editor, whose activation acts on it. The picker goes first: while
// it exists the editor's activation leaves the request alone.
void hand_back() {
    close_form(frmGETFILENAME);
    open_form(frmMESSETUP);
}

void cmdCAN_Click();

void frmGETFILENAME_Load() {
    FilePickerWindow* w = file_picker_window();
    if (w == nullptr) return;
    // Closed with its frame, the picker answers as its cancel button does, so the editor is not
    // left waiting for it.
    w->form.on_frame_close = cmdCAN_Click;
    // The lists start at the working directory (the list controls open it themselves).
    w->Drive1.set_drive(w->Dir1.path());
    // For a wave, the seat's note on its waves and the wave it has now.
    if (GFMODE == "WAV" && NOWPL >= 1 && NOWPL <= PLMAX) {
        w->lblGFINFO.set_caption(WAVFINFO[NOWPL]);
        if (WAVFKIDX >= 1 && WAVFKIDX <= WAVFKEYMAX) {
            w->lblWAVFNAME.set_caption(WAVFNAME[NOWPL][WAVFKIDX]);
        }
    }
    // The kind, the pattern and the name box.
    GFREFRESH();
}

void Dir1_Change() {
    FilePickerWindow* w = file_picker_window();
    if (w == nullptr) return;
    // A directory that cannot be listed keeps the previous one in both lists.
    if (!w->File1.set_path(w->Dir1.path())) w->Dir1.set_path(w->File1.path());
    GFREFRESH();
}

void Drive1_Change() {
    FilePickerWindow* w = file_picker_window();
    if (w == nullptr) return;
    // A drive that cannot be read keeps the previous drive and directory.
    if (w->Dir1.set_path(w->Drive1.drive())) {
        Dir1_Change();
    } else {
        w->Drive1.set_drive(w->Dir1.path());
    }
    GFREFRESH();
}

void File1_Click() {
    GFREFRESH();
}

void cmdOK_Click() {
    FilePickerWindow* w = file_picker_window();
    if (w == nullptr) return;
    GFFNAME = w->txtGFFNAME.text();
    GFOK = 1;
    hand_back();
}

void cmdCAN_Click() {
    GFOK = 0;
    hand_back();
}

}  // namespace

FilePickerWindow::FilePickerWindow()
    : form("ファイル名取得", {135, 870, 9300, 3270}),
      lblFILENAME(form, {240, 120, 1095, 255}, "ファイル名"),
      lblGFINFO(form, {3840, 120, 3525, 615}, "ｲﾝﾌｫﾒｰｼｮﾝ"),
      cmdOK(form, {7440, 240, 1215, 615}, "OK"),
      txtGFFNAME(form, {240, 360, 3495, 405}, "txtTMPFILENAME"),
      File1(form, {240, 840, 3495, 1650}),
      lblWAVFNAME(form, {3840, 840, 3495, 255}, ""),
      cmdCAN(form, {7440, 960, 1215, 615}, "ｷｬﾝｾﾙ"),
      Dir1(form, {3840, 1200, 3495, 930}),
      Drive1(form, {3840, 2400, 3495, 330}),
      Label1(form, {240, 2880, 1455, 255}, "ﾌｧｲﾙの種類"),
      lblFILEKIND(form, {1800, 2880, 1815, 255}, "...") {
    form.set_focus_order({&Drive1, &Dir1, &File1, &txtGFFNAME, &cmdOK, &cmdCAN});

    form.on_load = frmGETFILENAME_Load;
    Drive1.on_change = Drive1_Change;
    Dir1.on_change = Dir1_Change;
    File1.on_click = File1_Click;
    cmdOK.on_click = cmdOK_Click;
    cmdCAN.on_click = cmdCAN_Click;
}

FilePickerWindow* file_picker_window() {
    return live_window<FilePickerWindow>.get();
}

}  // namespace zorven
