// SPDX-License-Identifier: MIT
// The main game window and its dialogs played through real clicks: the turn loop with its move
// reports, lines and sounds, the end of the game, the score window's OK, help, stop and replay.

#include "state/game_state.h"
#include "tests/windows/game_fixture.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/help.h"
#include "windows/replay.h"
#include "windows/score.h"
#include "windows/stop_game.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

using namespace testing;

const std::string result_heading = "☆☆☆☆☆☆☆☆☆☆☆☆ 結果発表 ☆☆☆☆☆☆☆☆☆☆☆☆";
const std::string interim_heading = "☆☆☆☆☆☆☆☆☆☆☆☆ 途中経過 ☆☆☆☆☆☆☆☆☆☆☆☆";

std::string number(long long v) {
    return v >= 0 ? " " + std::to_string(v) : std::to_string(v);
}

// The move report as the players read it, with the line a computer player says.
std::string report(int p, const std::string& name, const std::string& card, long long speed,
                   const std::string& line = "") {
    std::string r = "ﾌﾟﾚｰﾔｰ" + number(p) + name + "は\n" + card + "を切りました\n速度は" +
                    number(speed) + "になりました";
    if (!line.empty()) r += "\n\n" + name + "「" + line + "」";
    return r;
}

// The default line of computer slot 2 or 3 for a rise, a keep and a fall of the speed.
std::string default_line(int p, long long change) {
    const int k = change > 0 ? 0 : change == 0 ? 1 : 2;
    static const std::string lines[2][3] = {{"スピードアップ！", "キープ、キープ", "ブレーキ！"},
                                            {"加速します", "進めないわね、これは", "減速しなきゃ"}};
    return lines[p - 2][k];
}

long long whole(float v) {
    return static_cast<long long>(std::floor(v));
}

using GameWindows = testing::GameFixture;

// Loading the game window closes the settings, score, help, stop and title windows, carries
// every player's standing into the current turn, and shows player 1's status in its colour and
// its hand sorted, each card in the colour of its kind.
TEST_F(GameWindows, LoadClosesTheOthersAndShowsTheFirstMove) {
    const FormId others[] = {frmCSSETUP, frmDISPSC, frmHELP, frmSTOPGAME, frmTITLE};
    for (FormId id : others) open_form(id);
    new_game(5);  // whatever those windows' loads did to the state
    set_hand(1, {5, -3, 0, 12, 0, 1, -19, 7});
    PLCOLOR[1] = 0x123456;
    NOWTURN = 2;
    PLSPEED[1][1] = 4;
    PLPOS[1][1] = 6;
    PLSPEED[1][2] = 99;
    PLPOS[1][2] = 99;

    GameMainWindow& w = start();
    for (FormId id : others) EXPECT_FALSE(form_exists(id)) << form_name(id);
    EXPECT_EQ(PLSPEED[1][2], 4.0f);
    EXPECT_EQ(PLPOS[1][2], 6.0f);
    EXPECT_EQ(PLSCORE[1][2], 30);
    EXPECT_EQ(w.lblTPL.caption(), "PLAYER 1/あなた\nターン 2/ 10速度 4");
    EXPECT_EQ(w.lblTPL.fore_colour(), 0x123456u);
    const std::int16_t sorted[] = {-19, -3, 0, 0, 1, 5, 7, 12};
    for (std::int16_t i = 1; i <= 8; ++i) {
        const std::int16_t v = sorted[i - 1];
        EXPECT_EQ(w.lblCARD[i].caption(), number(i) + "／" + card_text(v));
        EXPECT_EQ(w.lblCARD[i].fore_colour(), v > 0 ? 0x0000FFu : v == 0 ? 0x00FFFFu : 0xFF0000u);
    }
    EXPECT_EQ(w.lblMES1.caption(), "切りたいカードをクリックしてね☆ﾐ");
    EXPECT_TRUE(message_boxes().empty());
}

// With the default players one click plays the clicked card of the person and then both
// computer players' moves, each in a box of its own with exactly its report; the computers'
// cards do not depend on the card clicked, the report names the card played and not the one
// drawn in its place, and the window then shows player 1 for turn 2.
TEST_F(GameWindows, OneClickPlaysThePersonAndBothComputers) {
    std::vector<std::string> computer_reports[2];
    const std::int16_t clicked_cards[2] = {7, 2};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        new_game(77);
        set_hand(1, {1, 2, 3, 4, 5, 6, 7, 8});
        const std::vector<std::int16_t> hands[4] = {
            {}, {}, {-6, -4, -2, 0, 1, 3, 5, 9}, {-9, -5, -1, 0, 2, 4, 6, 8}};
        for (std::int16_t p = 2; p <= 3; ++p) set_hand(p, hands[p]);
        GameMainWindow& w = start();
        const std::int16_t c = clicked_cards[run];
        play(w, c);

        ASSERT_EQ(message_boxes().size(), 3u);
        EXPECT_EQ(message_boxes()[0], report(1, "あなた", card_text(c), c));
        ASSERT_EQ(std::count(&CARDV[1][1], &CARDV[1][1] + 8, c), 0) << "the seed redraws the card";
        const std::string names[4] = {"", "", "そるね", "ゆりえ"};
        for (std::int16_t p = 2; p <= 3; ++p) {
            const std::int16_t v = TURNCARD[p][1];
            EXPECT_NE(std::find(hands[p].begin(), hands[p].end(), v), hands[p].end());
            EXPECT_EQ(message_boxes()[p - 1],
                      report(p, names[p], card_text(v), v, default_line(p, v)));
            computer_reports[run].push_back(message_boxes()[p - 1]);
        }
        EXPECT_EQ(NOWPL, 1);
        EXPECT_EQ(NOWTURN, 2);
        EXPECT_EQ(w.lblTPL.caption(), "PLAYER 1/あなた\nターン 2/ 10速度" + number(c));
        for (std::int16_t i = 1; i <= 8; ++i) {
            EXPECT_EQ(w.lblCARD[i].caption(), number(i) + "／" + card_text(CARDV[1][i]));
            if (i > 1) {
                EXPECT_LE(CARDV[1][i - 1], CARDV[1][i]);
            }
        }
        testing::close_all_forms();
    }
    EXPECT_EQ(computer_reports[0], computer_reports[1]);
}

// Names of 15 MB play a whole move: the reports carry them whole (the message box shows their
// start, see the facade's tests), and the status line keeps its caption whole but shows only a
// start of it, ended by the mark that it goes on.
TEST_F(GameWindows, LongNamesPlayAndShowBounded) {
    std::string name;
    while (name.size() < 15000000) name += "速度ｱｯﾌﾟ up! ";
    for (std::int16_t p = 1; p <= 3; ++p) PLNAME[p] = name + std::to_string(p);
    set_hand(1, {1, 2, 3, 4, 5, 6, 7, 8});
    GameMainWindow& w = start();
    auto* status = qobject_cast<QLabel*>(ui::native(w.lblTPL));
    ASSERT_NE(status, nullptr);
    const auto expect_status_bounded = [&](std::int16_t p) {
        EXPECT_TRUE(w.lblTPL.caption() == "PLAYER" + number(p) + "/" + PLNAME[p] + "\nターン" +
                                              number(NOWTURN) + "/ 10速度" +
                                              number(whole(PLSPEED[p][NOWTURN])));
        EXPECT_LT(status->text().size(), 10000);
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("PLAYER 1/速度ｱｯﾌﾟ up! ")));
        EXPECT_TRUE(status->text().endsWith(QChar(u'\u2026')));
    };
    expect_status_bounded(1);
    play(w, 3);
    ASSERT_EQ(message_boxes().size(), 3u);
    EXPECT_TRUE(message_boxes()[0] == report(1, PLNAME[1], card_text(3), 3));
    const std::string& second = message_boxes()[1];
    const std::string opening = "ﾌﾟﾚｰﾔｰ 2" + PLNAME[2] + "は\n";
    EXPECT_TRUE(second.compare(0, opening.size(), opening) == 0);
    const std::size_t line_at = second.rfind("\n\n");
    ASSERT_NE(line_at, std::string::npos);
    EXPECT_TRUE(second.compare(line_at + 2, PLNAME[2].size() + 3, PLNAME[2] + "「") == 0);
    expect_status_bounded(1);
}

// With two persons the loop waits for each: after player 1's click the window shows player 2
// in its colour with its own first hand, sorted and each card in the colour of its own value
// (not of player 1's hand), and player 2's click plays the card it clicked, reported without a
// line, before player 1's turn 2.
TEST_F(GameWindows, TwoPersonsEachSeeTheirOwnHand) {
    MAXMEM = 2;
    PLCOM[2] = "MAN";
    set_hand(1, {1, 2, 3, 4, 5, 6, 7, 8});
    set_hand(2, {3, -5, 0, 9, -1, 2, -7, 0});
    GameMainWindow& w = start();
    play(w, 4);

    EXPECT_EQ(message_boxes(), std::vector<std::string>{report(1, "あなた", card_text(4), 4)});
    EXPECT_EQ(NOWPL, 2);
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(w.lblTPL.caption(), "PLAYER 2/そるね\nターン 1/ 10速度 0");
    EXPECT_EQ(w.lblTPL.fore_colour(), PLCOLOR[2]);
    const std::int16_t sorted[] = {-7, -5, -1, 0, 0, 2, 3, 9};
    for (std::int16_t i = 1; i <= 8; ++i) {
        const std::int16_t v = sorted[i - 1];
        EXPECT_EQ(w.lblCARD[i].caption(), number(i) + "／" + card_text(v)) << "card " << i;
        EXPECT_EQ(w.lblCARD[i].fore_colour(), v > 0    ? 0x0000FFu
                                              : v == 0 ? 0x00FFFFu
                                                       : 0xFF0000u)
            << "card " << i;
    }

    play(w, 2);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[1], report(2, "そるね", card_text(-5), -5));
    EXPECT_EQ(NOWPL, 1);
    EXPECT_EQ(NOWTURN, 2);
    EXPECT_EQ(w.lblTPL.caption(), "PLAYER 1/あなた\nターン 2/ 10速度 4");
    for (std::int16_t i = 1; i <= 8; ++i) {
        EXPECT_EQ(w.lblCARD[i].caption(), number(i) + "／" + card_text(CARDV[1][i]));
    }
}

// Every move plays the sound of its speed change, before its box: a computer player then says
// its line for that change after the report, a person says nothing, and an empty line or an
// empty wave name adds nothing.
TEST_F(GameWindows, LinesAndSoundsFollowTheSpeedChange) {
    struct Case {
        const char* what;
        std::int16_t value;
        std::int16_t kind;
        bool silent_line3;
        bool silent_wave1;
    };
    const Case cases[] = {
        {"rise", 5, 1, false, false},
        {"keep", 0, 2, false, false},
        {"fall", -4, 3, false, false},
        {"rise, slot 3 without a line, player 1 without a sound", 5, 1, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        new_game(3);
        for (std::int16_t p = 1; p <= 3; ++p) {
            set_hand(p, {k.value, k.value, k.value, k.value, k.value, k.value, k.value, k.value});
        }
        if (k.silent_line3) PLMES[3][k.kind] = "";
        if (k.silent_wave1) WAVFNAME[1][k.kind] = "";
        play(start(), 4);

        const std::string card = card_text(k.value);
        const std::vector<std::string> want = {
            report(1, "あなた", card, k.value),
            report(2, "そるね", card, k.value, default_line(2, k.value)),
            report(3, "ゆりえ", card, k.value, k.silent_line3 ? "" : default_line(3, k.value))};
        EXPECT_EQ(message_boxes(), want);
        std::vector<Sound> heard;
        if (!k.silent_wave1) heard.push_back({wave_native(wave_file(1, k.kind)), 0});
        heard.push_back({wave_native(wave_file(2, k.kind)), 1});
        heard.push_back({wave_native(wave_file(3, k.kind)), 2});
        EXPECT_EQ(sounds, heard);
        testing::close_all_forms();
    }
}

// On course 1 the last move ends the game: the cursor rests on player 1 in the last turn, the
// window announces the end, the score window is created afresh in front with the result and
// the chime, further card clicks change nothing, and OK then asks for another game and leaves
// the score window open.
TEST_F(GameWindows, LastMoveOfTheCourseEndsTheGame) {
    course_one();
    GameMainWindow& w = start();
    play(w, 1);
    ASSERT_EQ(message_boxes().size(), 3u);
    EXPECT_EQ(GAMEEND, 0);
    click(w.cmdDISPSC);
    ASSERT_NE(score_window(), nullptr);
    EXPECT_EQ(score_window()->form.caption(), interim_heading);
    play(w, 8);

    ASSERT_EQ(message_boxes().size(), 6u);
    EXPECT_EQ(GAMEEND, 1);
    EXPECT_EQ(NOWPL, 1);
    EXPECT_EQ(NOWTURN, 2);
    EXPECT_EQ(w.lblMES1.caption(), "！！全ターン終了！！");
    EXPECT_EQ(w.lblTPL.caption(),
              "PLAYER 1/あなた\nターン 2/ 2速度" + number(whole(PLSPEED[1][2])));
    EXPECT_EQ(created[frmDISPSC], 2);
    ScoreWindow* s = score_window();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(wait_active(s->form));
    EXPECT_EQ(s->form.caption(), result_heading);
    EXPECT_EQ(s->cmdENDDISPSC.caption(), "ゲーム終了");
    ASSERT_EQ(sounds.size(), 7u);
    EXPECT_EQ(sounds.back(), (Sound{wave_native("CHIMES.WAV"), 6}));

    const auto speeds = PLSPEED;
    const auto positions = PLPOS;
    const auto values = CARDV;
    const std::string status = w.lblTPL.caption();
    for (std::int16_t i = 1; i <= 8; ++i) click(w.lblCARD[i]);
    settle();
    EXPECT_EQ(message_boxes().size(), 6u);
    EXPECT_EQ(sounds.size(), 7u);
    EXPECT_EQ(PLSPEED, speeds);
    EXPECT_EQ(PLPOS, positions);
    EXPECT_EQ(CARDV, values);
    EXPECT_EQ(w.lblTPL.caption(), status);
    EXPECT_EQ(NOWTURN, 2);

    click(s->cmdENDDISPSC);
    settle();
    ASSERT_NE(replay_window(), nullptr);
    EXPECT_TRUE(wait_active(replay_window()->form));
    EXPECT_EQ(score_window(), s);
}

// OK of an interim score window closes it and brings the running game back to the front.
TEST_F(GameWindows, ScoreOkDuringTheGameReturns) {
    GameMainWindow& w = start();
    play(w, 3);
    click(w.cmdDISPSC);
    ScoreWindow* s = score_window();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(wait_active(s->form));
    EXPECT_EQ(s->form.caption(), interim_heading);
    EXPECT_EQ(s->cmdENDDISPSC.caption(), "ＯＫ");
    const std::size_t heard = sounds.size();
    click(s->cmdENDDISPSC);
    settle();
    EXPECT_FALSE(form_exists(frmDISPSC));
    EXPECT_FALSE(form_exists(frmREPLAY));
    EXPECT_TRUE(wait_active(w.form));
    EXPECT_EQ(created[frmGAMEMAIN], 1);
    EXPECT_EQ(sounds.size(), heard);
    EXPECT_EQ(NOWTURN, 2);
}

// Help's way back brings the game to the front and leaves help open; a second "ヘルプ" only
// brings the same help window forward.
TEST_F(GameWindows, HelpStaysOpenBehindTheGame) {
    GameMainWindow& w = start();
    click(w.HELP);
    HelpWindow* h = help_window();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(wait_active(h->form));
    click(h->cmdRETTOGAME);
    settle();
    EXPECT_TRUE(wait_active(w.form));
    ASSERT_EQ(help_window(), h);
    EXPECT_TRUE(h->form.is_visible());
    click(w.HELP);
    EXPECT_TRUE(wait_active(h->form));
    EXPECT_EQ(created[frmHELP], 1);
    EXPECT_EQ(created[frmGAMEMAIN], 1);
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_TRUE(message_boxes().empty());
}

// The stop dialog reads the end of the game only when it is created: opened during the game it
// keeps its way back after the last turn; first opened after it, the way back is closed. Its end
// button ends the program either way.
TEST_F(GameWindows, StopDialogBeforeAndAfterTheLastTurn) {
    struct Case {
        bool opened_during_game;
        const char* caption;
        bool back_enabled;
        const char* back;
    };
    const Case cases[] = {{true, "ゲーム終了の確認", true, "ゲームに戻っちゃう"},
                          {false, "ゲームは終了／得点を確認してね", false, "戻れません"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        new_game(11);
        course_one();
        GameMainWindow& w = start();
        if (k.opened_during_game) {
            click(w.cmdEND);
            ASSERT_NE(stop_game_window(), nullptr);
            click(stop_game_window()->RETTOZORVEN);
            settle();
            EXPECT_TRUE(wait_active(w.form));
            EXPECT_NE(stop_game_window(), nullptr);
        }
        play(w, 2);
        play(w, 2);
        ASSERT_EQ(GAMEEND, 1);
        click(w.cmdEND);
        StopGameWindow* d = stop_game_window();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(wait_active(d->form));
        EXPECT_EQ(created[frmSTOPGAME], 1);
        EXPECT_EQ(d->form.caption(), k.caption);
        EXPECT_EQ(d->RETTOZORVEN.caption(), k.back);
        EXPECT_EQ(d->RETTOZORVEN.enabled(), k.back_enabled);
        if (k.back_enabled) {
            click(d->RETTOZORVEN);
            settle();
            EXPECT_TRUE(wait_active(w.form));
            EXPECT_EQ(stop_game_window(), d);
        }
        EXPECT_EQ(testing::end_requests(), 0);
        click(d->ENDZORVEN);
        EXPECT_EQ(testing::end_requests(), 1);
        testing::close_all_forms();
    }
}

// "しちゃう" creates the title window afresh, which starts a new game, and closes the play-again
// dialog and the game window; the finished game's score stays on the screen. "やめちゃう" ends
// the program.
TEST_F(GameWindows, ReplayStartsOverOrEnds) {
    start();
    GAMEEND = 1;
    NOWTURN = 10;
    open_form(frmDISPSC);
    click(score_window()->cmdENDDISPSC);
    ReplayWindow* r = replay_window();
    ASSERT_NE(r, nullptr);
    click(r->cmdIKU);
    settle();
    EXPECT_EQ(created[frmTITLE], 1);
    EXPECT_TRUE(form_exists(frmTITLE));
    EXPECT_FALSE(form_exists(frmREPLAY));
    EXPECT_FALSE(form_exists(frmGAMEMAIN));
    EXPECT_TRUE(form_exists(frmDISPSC));
    EXPECT_EQ(GAMEEND, 0);  // the title's load has started a new game
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(testing::end_requests(), 0);

    open_form(frmREPLAY);
    click(replay_window()->cmdDAME);
    EXPECT_EQ(testing::end_requests(), 1);
}

// With every seat played by the computer one click plays the whole game: one report per move in
// seat and turn order, each with that move's speed, then the result and the chime.
TEST_F(GameWindows, AllComputerGamePlaysToItsEndFromOneClick) {
    PLCOM[1] = PLCOM[2] = PLCOM[3] = "COM";
    play(start(), 5);
    ASSERT_EQ(message_boxes().size(), 30u);
    const std::string names[4] = {"", "あなた", "そるね", "ゆりえ"};
    for (std::int16_t t = 1; t <= 10; ++t) {
        for (std::int16_t p = 1; p <= 3; ++p) {
            const std::int16_t v = TURNCARD[p][t];
            const long long change = whole(PLSPEED[p][t]) - whole(PLSPEED[p][t - 1]);
            // Slot 1 has no lines of its own.
            const std::string line = p == 1 ? "" : default_line(p, change);
            EXPECT_EQ(message_boxes()[(t - 1) * 3 + p - 1],
                      report(p, names[p], card_text(v), whole(PLSPEED[p][t]), line))
                << "turn " << t << ", player " << p;
        }
    }
    EXPECT_EQ(GAMEEND, 1);
    ASSERT_NE(score_window(), nullptr);
    EXPECT_EQ(score_window()->form.caption(), result_heading);
    ASSERT_EQ(sounds.size(), 31u);
    EXPECT_EQ(sounds.back(), (Sound{wave_native("CHIMES.WAV"), 30}));
}

}  // namespace
}  // namespace zorven
