#include "windows/editor.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmMESSETUP_Load() {
    // MESSHOW; wave-file warnings on
}

void frmMESSETUP_Activate() {
    // acts on the file picker's answer (load, save, wave copy), MESSHOW, the wave directory
}

void cmdLOADCHD_Click() {
    // asks the file picker for a character data file to load
}

void cmdSAVECHD_Click() {
    // MESGET, asks the file picker for a character data file to save to
}

void cmdGETWAVFNAME_Click(std::int16_t index) {
    // MESGET, asks the file picker for the wave file of key index + 1
    (void)index;
}

void cmdWAVTEST_Click(std::int16_t index) {
    // plays the wave file named in box index, joined with the editor's wave directory
    (void)index;
}

void cmdRET_Click() {
    // MESGET, opens the settings window, closes the editor
}

}  // namespace

EditorWindow::EditorWindow()
    : form("メッセージセットアップ画面", {105, 420, 9450, 5400}),
      lblWHO(form, {360, 240, 3975, 375}, "Label1"),
      cmdLOADCHD(form, {6720, 240, 2655, 615}, "ｷｬﾗｸﾀ ﾃﾞｰﾀﾌｧｲﾙ ﾛｰﾄﾞ"),
      cmdSAVECHD(form, {7320, 840, 2055, 495}, "ｷｬﾗﾌｧｲﾙ ｾｰﾌﾞ"),
      lblSCHDFNAME(form, {360, 960, 2055, 255}, "ｷｬﾗｸﾀｰﾃﾞｰﾀ の ﾌｧｲﾙ名:"),
      lblCHDFNAME(form, {2520, 960, 4575, 255}, "lblCHDFNAME"),
      lblSWAVFDIR(form, {360, 1320, 2055, 255}, ".WAVﾌｧｲﾙのディレクトリ"),
      lblWAVFDIR(form, {2520, 1320, 3615, 255}, "lblWAVFDIR"),
      Label1(form, {240, 1560, 1575, 495}, "データ作者からのコメント"),
      txtYOURINFO(form, {1920, 1560, 7455, 405}, "txtYOURINFO"),
      txtWAVFINFO(form, {1920, 2040, 7455, 405}, "Text2"),
      Label3(form, {240, 2160, 1695, 255}, ".WAVﾌｧｲﾙ情報"),
      cmdRET(form, {6840, 4680, 2535, 615}, "ｹﾞｰﾑ設定画面へ") {
    using ui::Rect;
    lblMESKM.emplace(0, form, Rect{360, 2760, 855, 375}, "加速");
    txtMESNAI.emplace(0, form, Rect{1680, 2760, 5055, 405}, "内容");
    lblMESKM.emplace(7, form, Rect{6960, 2760, 1215, 255}, "あいさつ");
    txtMESNAI.emplace(3, form, Rect{7200, 3000, 2055, 405}, "内容");
    txtWAVFNAME.emplace(0, form, Rect{1800, 3120, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(0, form, Rect{3840, 3120, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(0, form, Rect{5640, 3120, 735, 375}, "テスト");
    lblMESKM.emplace(3, form, Rect{240, 3240, 1575, 375}, ".WAVファイル");
    lblMESKM.emplace(6, form, Rect{7320, 3480, 1215, 255}, ".WAVファイル");
    lblMESKM.emplace(1, form, Rect{240, 3600, 1335, 255}, "速度キープ");
    txtMESNAI.emplace(1, form, Rect{1680, 3600, 5055, 405}, "内容");
    txtWAVFNAME.emplace(3, form, Rect{7320, 3720, 2055, 405}, ".WAV");
    lblMESKM.emplace(4, form, Rect{240, 3960, 1575, 375}, ".WAVファイル");
    txtWAVFNAME.emplace(1, form, Rect{1800, 3960, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(1, form, Rect{3840, 3960, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(1, form, Rect{5640, 3960, 735, 375}, "テスト");
    cmdGETWAVFNAME.emplace(3, form, Rect{7320, 4080, 1215, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(3, form, Rect{8640, 4080, 735, 375}, "テスト");
    lblMESKM.emplace(2, form, Rect{240, 4560, 1335, 495}, "減速");
    txtMESNAI.emplace(2, form, Rect{1680, 4560, 5055, 405}, "内容");
    lblMESKM.emplace(5, form, Rect{240, 4920, 1575, 375}, ".WAVファイル");
    txtWAVFNAME.emplace(2, form, Rect{1800, 4920, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(2, form, Rect{3840, 4920, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(2, form, Rect{5640, 4920, 735, 375}, "テスト");
    lblWAVFDIR.set_visible(false);

    form.set_focus_order({&cmdLOADCHD,
                          &txtMESNAI[0],
                          &txtMESNAI[1],
                          &txtMESNAI[2],
                          &cmdRET,
                          &cmdGETWAVFNAME[0],
                          &txtWAVFNAME[0],
                          &cmdWAVTEST[0],
                          &txtWAVFNAME[1],
                          &txtWAVFNAME[2],
                          &cmdWAVTEST[1],
                          &txtWAVFNAME[3],
                          &cmdGETWAVFNAME[2],
                          &txtMESNAI[3],
                          &cmdSAVECHD,
                          &txtYOURINFO,
                          &txtWAVFINFO,
                          &cmdGETWAVFNAME[1],
                          &cmdWAVTEST[2],
                          &cmdGETWAVFNAME[3],
                          &cmdWAVTEST[3]});

    form.on_load = frmMESSETUP_Load;
    form.on_activate = frmMESSETUP_Activate;
    cmdLOADCHD.on_click = cmdLOADCHD_Click;
    cmdSAVECHD.on_click = cmdSAVECHD_Click;
    cmdRET.on_click = cmdRET_Click;
    for (std::int16_t i = 0; i <= 3; ++i) {
        cmdGETWAVFNAME[i].on_click = [i] { cmdGETWAVFNAME_Click(i); };
        cmdWAVTEST[i].on_click = [i] { cmdWAVTEST_Click(i); };
    }
}

EditorWindow* editor_window() {
    return live_window<EditorWindow>.get();
}

}  // namespace zorven
