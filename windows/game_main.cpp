// SPDX-License-Identifier: MIT
#include "windows/game_main.h"

#include "chardata/sound.h"
#include "engine/cards.h"
#include "engine/char_lines.h"
#include "engine/turns.h"
#include "platform/numtext.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "windows/forms.h"
#include "windows/graph.h"

#include <cmath>
#include <string>
#include <string_view>

namespace zorven {

namespace {

using namespace std::string_view_literals;

// The report names the card that was played, but the hand has already been refilled and
// re-sorted when the report is built, so the turn loop keeps the name here until SHOWPLAY.
std::string played_card_name;

bool is_computer(std::int16_t p) {
    return is_seat(p) && PLCOM[p] == "COM"sv;
}

// Speeds are sums of whole card values; shown as whole numbers all the same.
long long speed_shown(std::int16_t p, std::int16_t t) {
    return static_cast<long long>(std::floor(PLSPEED[p][t]));
}

bool cursor_in_tables() {
    return is_seat(NOWPL) && NOWTURN >= 0 && NOWTURN <= TURNMAX;
}

void SHOWSTATUS() {
    GameMainWindow* w = game_main_window();
    if (w == nullptr || !cursor_in_tables()) return;
    w->lblTPL.set_fore_colour(PLCOLOR[NOWPL]);
    w->lblTPL.set_caption("PLAYER" + num_text(NOWPL) + "/" + PLNAME[NOWPL] + NL + "ターン" +
                          num_text(NOWTURN) + "/" + num_text(MAXTURN) + "速度" +
                          num_text(speed_shown(NOWPL, NOWTURN)));
}

void SHOWHAND() {
    GameMainWindow* w = game_main_window();
    if (w == nullptr) return;
    for (std::int16_t i = 1; i <= CARDMAX; ++i) {
        w->lblCARD[i].set_fore_colour(CARDCOLOR(NOWPL, i));
        w->lblCARD[i].set_caption(num_text(i) + "／" + CARDNAME(NOWPL, i));
    }
}

void SHOWPLAY() {
    if (!cursor_in_tables() || NOWTURN < 1) return;
    // 1-3. Who played, what, and the speed it gave.
    std::string text = "ﾌﾟﾚｰﾔｰ" + num_text(NOWPL) + PLNAME[NOWPL] + "は" + NL + played_card_name +
                       "を切りました" + NL + "速度は" + num_text(speed_shown(NOWPL, NOWTURN)) +
                       "になりました";
    // The mover's line (computer players only) and sound for the change of speed.
    std::string line;
    std::string wave;
    GETPLMES("V", line, wave);
    if (!line.empty()) text += NL + NL + PLNAME[NOWPL] + "「" + line + "」";
    // The sound starts before the box and plays on while it waits.
    if (!wave.empty()) PLAYWAV(wave);
    platform::message_box(text);
}

void TURNLOOP() {
    // The reports of the moves up to the next person's follow one another: the game window
    // gets the keyboard back once, after the last of them.
    const platform::MessageBoxChain reports;
    while (GAMEEND == 0) {
        // 1-5. The move: a computer player picks its card; speed, position, scores and ranks;
        // the played card replaced and the hand sorted.
        if (!play_move(&played_card_name)) return;
        // The progress graph shown and redrawn with the move.
        DRAWGRAPH();
        // Waits until the report is confirmed.
        SHOWPLAY();
        // The next seat or turn; after the last move the result, opened afresh.
        if (advance_cursor()) {
            if (GameMainWindow* w = game_main_window()) {
                w->lblMES1.set_caption("！！全ターン終了！！");
            }
            GAMEEND = 1;
            close_form(frmDISPSC);
            open_form(frmDISPSC);
        }
        // The player now in turn.
        SHOWSTATUS();
        SORTHAND();
        SHOWHAND();
        // A person's move waits for the next click.
        if (!is_computer(NOWPL)) return;
    }
}

// Runs when a game starts from the settings window, and again whenever the window, closed with
// its frame, is asked back by the score window, help or the stop dialog: then it shows the game
// as it stands and leaves that game's other windows as they are.
void frmGAMEMAIN_Load() {
    // Only the settings window starts a game; the windows of the game before go with it.
    const bool starts_game = form_exists(frmCSSETUP);
    for (FormId id : {frmCSSETUP, frmTITLE}) close_form(id);
    if (starts_game) {
        for (FormId id : {frmDISPSC, frmHELP, frmSTOPGAME}) close_form(id);
    }
    // Only before the turn's first move: once a seat has moved, NEWTURN would undo that move,
    // and after the last turn it would score the result again.
    if (GAMEEND == 0 && NOWPL == 1) NEWTURN();
    if (GAMEEND != 0) {
        if (GameMainWindow* w = game_main_window()) w->lblMES1.set_caption("！！全ターン終了！！");
    }
    // The player in turn and their hand, in order.
    SHOWSTATUS();
    SORTHAND();
    SHOWHAND();
}

void lblCARD_Click(std::int16_t index) {
    if (GAMEEND != 0) return;
    SELCARD = index;
    TURNLOOP();
}

// The keys 1 to 8 play a card as a click on it does, for players at the keyboard.
void frmGAMEMAIN_Key(char32_t key) {
    if (key >= U'1' && key <= U'8') lblCARD_Click(static_cast<std::int16_t>(key - U'0'));
}

void cmdDISPSC_Click() {
    open_form(frmDISPSC);
}

void HELP_Click() {
    open_form(frmHELP);
}

void cmdEND_Click() {
    open_form(frmSTOPGAME);
}

struct CardPlace {
    int left;
    int top;
};
constexpr CardPlace card_places[] = {{360, 840},  {2040, 840},  {3720, 840},  {5400, 840},
                                     {360, 1320}, {2040, 1320}, {3720, 1320}, {5400, 1320}};

}  // namespace

GameMainWindow::GameMainWindow()
    : form("ZORVEN for WINDOWS 0.59P", {150, 3690, 7800, 2190}),
      lblTPL(form, {240, 120, 4455, 495}, ""),
      HELP(form, {4800, 120, 1095, 375}, "ヘルプ"),
      cmdDISPSC(form, {6000, 120, 1575, 375}, "得点表示"),
      Shape1(form, {240, 720, 7575, 1095}),
      cmdEND(form, {240, 1920, 1575, 270}, "ゲーム中断"),
      lblMES1(form, {3000, 1920, 4095, 255}, "切りたいカードをクリックしてね☆ﾐ") {
    for (std::int16_t i = 1; i <= 8; ++i) {
        const CardPlace& at = card_places[i - 1];
        lblCARD.emplace(i, form, ui::Rect{at.left, at.top, 1575, 375}, "");
        lblCARD[i].on_click = [i] { lblCARD_Click(i); };
        lblCARD[i].set_description("キー" + num_text(i));
    }
    form.set_focus_order({&cmdEND, &HELP, &cmdDISPSC});
    // The hand card by card by the arrow keys (a screen reader reads each card and its key).
    form.set_arrow_order({&lblCARD[1], &lblCARD[2], &lblCARD[3], &lblCARD[4], &lblCARD[5],
                          &lblCARD[6], &lblCARD[7], &lblCARD[8]});

    form.on_load = frmGAMEMAIN_Load;
    form.on_key = frmGAMEMAIN_Key;
    cmdDISPSC.on_click = cmdDISPSC_Click;
    HELP.on_click = HELP_Click;
    cmdEND.on_click = cmdEND_Click;
}

GameMainWindow* game_main_window() {
    return live_window<GameMainWindow>.get();
}

}  // namespace zorven
