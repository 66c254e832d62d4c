#include "windows/file_picker.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmGETFILENAME_Load() {
    // lists at the working directory, the wave-file labels in wave mode, GFREFRESH
}

void Drive1_Change() {
    // the directory list moves to the chosen drive, GFREFRESH
}

void Dir1_Change() {
    // the file list moves to the opened directory, GFREFRESH
}

void File1_Click() {
    // GFREFRESH: the name box shows the clicked file's full name
}

void cmdOK_Click() {
    // hands the name box back to the editor and closes the picker
}

void cmdCAN_Click() {
    // hands a cancel back to the editor and closes the picker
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
