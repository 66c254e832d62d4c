// SPDX-License-Identifier: MIT
#include "windows/settings.h"

#include "chardata/path_routines.h"
#include "chardata/sound.h"
#include "platform/numtext.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "windows/forms.h"

#include <algorithm>
#include <string>

namespace zorven {

namespace {

// A wave name that already holds a full path (a drive colon, or a leading backslash) was joined
// by an earlier start in this run; joining it again would make a path that names no file.
bool is_full_path(const std::string& name) {
    return name.find(':') != std::string::npos || (!name.empty() && name.front() == '\\');
}

void frmCSSETUP_Load() {
    // The waves are looked for when the game starts; their directories are read meanwhile.
    read_wave_dirs_ahead();
    SETCOURSELIST();
    SETKINDLIST();
    SHOWSETUP();
}

// A choice from the course list, and any click, press, release or movement over a course label,
// take the typed values over and show them as they will be played.
void apply() {
    READSETUP();
    SHOWSETUP();
}

// The values typed here are not taken over: the editor edits the state, and this window is
// created afresh from it when the editor returns.
void cmdMESSETUP_Click(std::int16_t index) {
    GFOK = 0;
    NOWPL = static_cast<std::int16_t>(index + 1);
    open_form(frmMESSETUP);
    close_form(frmCSSETUP);
}

void cmdGAMESTART_Click() {
    // The settings as they will be played.
    apply();
    // Full sound paths from here on, each where the seat's wave is found (its wave directory,
    // beside its character data file, or among the program's own sounds).
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        for (std::int16_t k = 1; k <= WAVFKEYMAX; ++k) {
            // An empty name stays empty: joined it would name the directory, which plays
            // nothing either, but would then be shown and saved in the editor as a wave name.
            if (!WAVFNAME[i][k].empty() && !is_full_path(WAVFNAME[i][k]))
                WAVFNAME[i][k] = seat_wave_path(i, WAVFDIR[i], WAVFNAME[i][k]);
        }
    }
    // 3, 4. The first seat moves first; in the game a missing sound is not reported.
    NOWPL = 1;
    WAVFWARN = 0;
    // The game window's load closes this one: no control of it is touched below.
    STARTGAME();
    // Every seat with a greeting line greets, whatever the number of players.
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        const std::string& m = PLMES[i][PMHELLO];
        if (m.empty()) continue;
        const std::string text =
            "ﾌﾟﾚｰﾔｰ" + num_text(i) + PLNAME[i] + NL + "からのメッセージです" + NL + "「" + m + "」";
        PLAYWAV(WAVFNAME[i][WAVFHELLO]);
        platform::message_box(text);
    }
}

}  // namespace

void SETCOURSELIST() {
    CSNAME[0] = "標準ｺｰｽ[10ﾀｰﾝ]";
    CSNAME[1] = "ﾃｽﾄｺｰｽ[2ﾀｰﾝ]";
    CSNAME[2] = "ﾏﾆｭｱﾙ(数値を入力してください)";
    SettingsWindow* w = settings_window();
    if (w == nullptr) return;
    for (const std::string& name : CSNAME) w->cmbCSSETUP.add_item(name);
}

void SETKINDLIST() {
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        if (i == 1) {
            PLCOMLIST[1][0] = "MAN";
        } else {
            PLCOMLIST[i][0] = "COM";
            PLCOMLIST[i][1] = "MAN";
        }
    }
    SettingsWindow* w = settings_window();
    if (w == nullptr) return;
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        w->cmbPLCOM[i - 1].add_item(PLCOMLIST[i][0]);
        if (i != 1) w->cmbPLCOM[i - 1].add_item(PLCOMLIST[i][1]);
    }
}

void SHOWSETUP() {
    // 1, 2. Every number of players outside 1-3 becomes 3; every course outside 0-2 becomes 0.
    if (MAXMEM > 3) MAXMEM = 3;
    if (MAXMEM <= 0) MAXMEM = 3;
    if (CSNO < 0) CSNO = 0;
    if (CSNO > 2) CSNO = 0;
    SettingsWindow* w = settings_window();
    if (w == nullptr) return;
    // 3-6. Selecting the course here is the program's own: it does not run the course-list
    // handler, so a manual course keeps its values when the window is created again.
    w->txtMAXMEM.set_text(num_text(MAXMEM));
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        w->txtPLNAME[i].set_text(PLNAME[i]);
        w->cmbPLCOM[i - 1].set_text(PLCOM[i]);
    }
    w->cmbCSSETUP.set_selected(CSNO);
    w->txtGOALP.set_text(num_text(GOALP));
    w->txtMAXTURN.set_text(num_text(MAXTURN));
}

void READSETUP() {
    SettingsWindow* w = settings_window();
    if (w == nullptr) return;
    // Clamped by the SHOWSETUP that every caller runs next.
    MAXMEM = text_num(w->txtMAXMEM.text());
    // Every seat's name and kind (MAN or COM) as shown.
    for (std::int16_t i = 1; i <= PLMAX; ++i) {
        PLNAME[i] = w->txtPLNAME[i].text();
        PLCOM[i] = w->cmbPLCOM[i - 1].text();
    }
    // Nothing selected (the user typed into the course field) means course 0.
    CSNO = static_cast<std::int16_t>(w->cmbCSSETUP.selected());
    if (CSNO < 0) CSNO = 0;
    // The manual course stays playable: the per-turn tables end at TURNMAX, and the score
    // divides by the goal.
    if (CSNO == 2) {
        CSGOALP[2] = std::max<std::int16_t>(text_num(w->txtGOALP.text()), 1);
        CSMAXTURN[2] = std::clamp<std::int16_t>(text_num(w->txtMAXTURN.text()), 1, TURNMAX);
    }
    // The chosen course's goal and last turn are the ones played.
    GOALP = CSGOALP[CSNO];
    MAXTURN = CSMAXTURN[CSNO];
}

// The one way into a game from between games: the result and stop dialog left from the game
// before lead back into a game again only once this one has started.
void STARTGAME() {
    between_games = false;
    open_form(frmGAMEMAIN);
}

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
    cmbCSSETUP.on_choose = apply;
    for (int i = 0; i <= 1; ++i) {
        ui::Label& l = lblCSSETUP[i];
        l.on_click = apply;
        l.on_mouse_down = [](int, int) { apply(); };
        l.on_mouse_move = [](int, int) { apply(); };
        l.on_mouse_up = [](int, int) { apply(); };
    }
    for (std::int16_t k = 1; k <= 2; ++k) cmdMESSETUP[k].on_click = [k] { cmdMESSETUP_Click(k); };
    cmdGAMESTART.on_click = cmdGAMESTART_Click;
}

SettingsWindow* settings_window() {
    return live_window<SettingsWindow>.get();
}

}  // namespace zorven
