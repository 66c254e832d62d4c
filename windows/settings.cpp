#include "windows/settings.h"

#include "windows/forms.h"

namespace zorven {

namespace {

void frmCSSETUP_Load() {
    // SETCOURSELIST, SETKINDLIST, SHOWSETUP
}

void cmbCSSETUP_Click() {
    // READSETUP, SHOWSETUP on a choice from the course list
}

void lblCSSETUP_Mouse(std::int16_t index) {
    // READSETUP, SHOWSETUP on any click, press, release or movement over a course label
    (void)index;
}

void cmdMESSETUP_Click(std::int16_t index) {
    // opens the character editor for seat index + 1 and closes this window
    (void)index;
}

void cmdGAMESTART_Click() {
    // applies the settings, joins the sound paths, opens the main game window, then the greetings
}

}  // namespace

SettingsWindow::SettingsWindow()
    : form("「ZORVEN for WINDOWS」 ゲーム設定", {-60, 705, 9540, 4200}),
      Shape1(form, {120, 120, 2055, 495}),
      txtMAXMEM(form, {4320, 120, 735, 405}, "3"),
      Shape2(form, {5640, 120, 1695, 495}),
      lblPLSETUP(form, {240, 240, 1815, 255}, "プレーヤー設定"),
      cmbCSSETUP(form, {5880, 1200, 2895, 390}, "cmbCSSETUP"),
      txtGOALP(form, {7440, 1680, 975, 405}, "500"),
      lblGOALP(form, {5760, 1800, 1575, 255}, "ゴール位置"),
      txtMAXTURN(form, {7440, 2160, 975, 405}, "25"),
      lblMAXTURN(form, {5760, 2280, 1575, 255}, "最終ターン"),
      cmdGAMESTART(form, {5880, 3240, 3495, 615}, "確定してｹﾞｰﾑへ"),
      Line1(form, 5520, 120, 5520, 4080),
      Line4(form, 9480, 2880, 5520, 2880) {
    using ui::Rect;
    lblPLHM.emplace(0, form, Rect{2280, 120, 1935, 615}, "プレーヤー人数");
    lblCSSETUP.emplace(0, form, Rect{5760, 240, 1335, 255}, "コース設定");
    lblPLHM.emplace(1, form, Rect{2400, 360, 735, 375}, "(1-3)");
    lblPLNAME.emplace(0, form, Rect{360, 720, 4695, 255}, "ﾌﾟﾚｰﾔｰ COM/MAN 名前(全体)=(全角12文字)");
    lblCSSETUP.emplace(1, form, Rect{5640, 960, 3855, 255}, "コース選択 (選択後,中をｸﾘｯｸ)");
    lblPLNAME.emplace(1, form, Rect{240, 1080, 135, 255}, "1");
    cmbPLCOM.emplace(0, form, Rect{480, 1080, 1215, 390}, "Combo1");
    txtPLNAME.emplace(1, form, Rect{2280, 1080, 2775, 405}, "あなたにらぶらぶ");
    lblPLNAME.emplace(2, form, Rect{240, 2040, 255, 255}, "2");
    cmbPLCOM.emplace(1, form, Rect{480, 2040, 1215, 390}, "Combo1");
    txtPLNAME.emplace(2, form, Rect{2280, 2040, 2775, 405}, "ニューハーフそるねちゃん");
    cmdMESSETUP.emplace(1, form, Rect{2400, 2520, 2655, 375}, "メッセージ設定画面へ");
    lblPLNAME.emplace(3, form, Rect{240, 3000, 255, 255}, "3");
    cmbPLCOM.emplace(2, form, Rect{480, 3000, 1215, 390}, "Combo1");
    txtPLNAME.emplace(3, form, Rect{2280, 3000, 2775, 405}, "ゆり少女ゆりえちゃん");
    cmdMESSETUP.emplace(2, form, Rect{2400, 3480, 2655, 375}, "メッセージ設定画面へ");
    for (int i = 1; i <= 3; ++i) txtPLNAME[i].set_max_bytes(24);

    form.set_focus_order({&cmdGAMESTART, &txtGOALP, &txtMAXTURN, &txtMAXMEM, &txtPLNAME[1],
                          &txtPLNAME[2], &txtPLNAME[3], &cmbCSSETUP, &cmbPLCOM[0], &cmbPLCOM[1],
                          &cmbPLCOM[2], &cmdMESSETUP[1], &cmdMESSETUP[2]});

    form.on_load = frmCSSETUP_Load;
    cmbCSSETUP.on_choose = cmbCSSETUP_Click;
    for (std::int16_t i = 0; i <= 1; ++i) {
        ui::Label& l = lblCSSETUP[i];
        l.on_click = [i] { lblCSSETUP_Mouse(i); };
        l.on_mouse_down = [i](int, int) { lblCSSETUP_Mouse(i); };
        l.on_mouse_move = [i](int, int) { lblCSSETUP_Mouse(i); };
        l.on_mouse_up = [i](int, int) { lblCSSETUP_Mouse(i); };
    }
    for (std::int16_t k = 1; k <= 2; ++k) cmdMESSETUP[k].on_click = [k] { cmdMESSETUP_Click(k); };
    cmdGAMESTART.on_click = cmdGAMESTART_Click;
}

SettingsWindow* settings_window() {
    return live_window<SettingsWindow>.get();
}

}  // namespace zorven
