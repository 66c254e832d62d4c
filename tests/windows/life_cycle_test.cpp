// SPDX-License-Identifier: MIT
// The windows of a game over its whole life, driven with real clicks from the title on: playing
// again leaves the finished game's result and stop dialog on the screen until the next game
// window is created, and nothing on them leads into a game past the settings; and a main game
// window closed with its frame and asked back, in the middle of a turn or after the last one,
// shows the game exactly as it stood.

#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/game_fixture.h"
#include "tests/windows/gui_support.h"
#include "windows/editor.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/help.h"
#include "windows/replay.h"
#include "windows/score.h"
#include "windows/settings.h"
#include "windows/stop_game.h"
#include "windows/title.h"

#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

using namespace testing;

// The windows that exist, in the order of FormId.
std::vector<FormId> live_forms() {
    std::vector<FormId> ids;
    for (int id = 0; id < form_count; ++id) {
        if (form_exists(static_cast<FormId>(id))) ids.push_back(static_cast<FormId>(id));
    }
    return ids;
}

// The close request a window manager's close button sends, through the window system.
void close_with_frame(const ui::Form& form) {
    ui::native(form)->windowHandle()->close();
    settle();
}

// Everything a move changes, and what the game window shows of it.
struct Standing {
    decltype(PLSPEED) speeds;
    decltype(PLPOS) positions;
    decltype(PLSCORE) scores;
    decltype(RANKPL) ranks;
    decltype(TURNCARD) played;
    decltype(CARDV) hands;
    std::int16_t seat, turn, end;
    std::string status, message;
    std::array<std::string, 9> cards;
    bool operator==(const Standing&) const = default;
};

Standing standing(const GameMainWindow& w) {
    Standing s{PLSPEED,
               PLPOS,
               PLSCORE,
               RANKPL,
               TURNCARD,
               CARDV,
               NOWPL,
               NOWTURN,
               GAMEEND,
               w.lblTPL.caption(),
               w.lblMES1.caption(),
               {}};
    for (std::int16_t i = 1; i <= 8; ++i) s.cards[i] = w.lblCARD[i].caption();
    return s;
}

class LifeCycle : public testing::GameFixture {
protected:
    // A fresh run's way into a game: the title, "ゲーム へ", the settings with the test course
    // (two turns) and the given number of players, seat 2 of the given kind, "確定してｹﾞｰﾑへ".
    // Returns the game window, or nullptr (the failure recorded) when a window on the way is
    // missing.
    GameMainWindow* start_game(const std::string& players, const std::string& seat2,
                               std::uint32_t seed = 1) {
        if (!form_exists(frmTITLE)) open_form(frmTITLE);
        TitleWindow* t = title_window();
        if (t == nullptr) {
            ADD_FAILURE() << "no title window";
            return nullptr;
        }
        click(t->cmdCSSETUP);
        settle();
        SettingsWindow* s = settings_window();
        if (s == nullptr) {
            ADD_FAILURE() << "no settings window";
            return nullptr;
        }
        EXPECT_TRUE(wait_active(s->form));
        choose(s->cmbCSSETUP, 1);
        retype(s->txtMAXMEM, players);
        retype(s->cmbPLCOM[1], seat2);
        click(s->cmdGAMESTART);
        settle();
        GameMainWindow* w = game_main_window();
        if (w == nullptr) {
            ADD_FAILURE() << "no main game window";
            return nullptr;
        }
        EXPECT_TRUE(wait_active(w->form));
        // The title's new game was seeded from the clock; the moves from here are not.
        platform::seed_random(seed);
        message_boxes().clear();
        sounds.clear();
        return w;
    }
};

// A way back into the game from one of its windows, opened from the game window beforehand.
struct Return {
    const char* name;
    FormId from;
    ui::Button GameMainWindow::*opener;
    std::function<ui::Button&()> back;
    bool stays;  // whether that window is still open once the game is back
};

const Return returns[] = {
    {"score OK", frmDISPSC, &GameMainWindow::cmdDISPSC,
     []() -> ui::Button& { return score_window()->cmdENDDISPSC; }, false},
    {"help", frmHELP, &GameMainWindow::HELP,
     []() -> ui::Button& { return help_window()->cmdRETTOGAME; }, true},
    {"stop dialog", frmSTOPGAME, &GameMainWindow::cmdEND,
     []() -> ui::Button& { return stop_game_window()->RETTOZORVEN; }, true},
};

// Closes the game window with its frame and asks it back through r's window: w is then the new
// game window, active.
void close_and_ask_back(GameMainWindow*& w, const Return& r) {
    close_with_frame(w->form);
    ASSERT_FALSE(form_exists(frmGAMEMAIN));
    click(r.back());
    settle();
    w = game_main_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(wait_active(w->form));
}

// What the result window shows: its caption and every rank line.
std::vector<std::string> shown_result(const ScoreWindow& s) {
    std::vector<std::string> shown{s.form.caption()};
    for (int i = 1; i <= 3; ++i) {
        shown.push_back(s.lblICHI[i].caption());
        shown.push_back(s.lblRANK[i].caption());
    }
    return shown;
}

// The three windows on the way from a fresh title into a game, and how each is reached.
struct Place {
    const char* name;
    std::function<void()> go;  // from the fresh title to that place
    FormId window;             // the window then up
};
const Place places[] = {
    {"title", [] {}, frmTITLE},
    {"settings",
     [] {
         ASSERT_NE(title_window(), nullptr);
         click(title_window()->cmdCSSETUP);
         settle();
     },
     frmCSSETUP},
    {"editor",
     [] {
         ASSERT_NE(title_window(), nullptr);
         click(title_window()->cmdCSSETUP);
         settle();
         ASSERT_NE(settings_window(), nullptr);
         click(settings_window()->cmdMESSETUP[1]);
         settle();
     },
     frmMESSETUP},
};

// "しちゃう" after a game whose help window, result and stop dialog were left open: the help
// window goes with the title's load, the result and the stop dialog stay through the title, the
// settings and the editor, the result as it was drawn. There their buttons lead into no game: the
// stop dialog's "ゲームに戻っちゃう" does nothing and the result's OK only closes it, while
// "終わっちゃう" still ends the program. Only "確定してｹﾞｰﾑへ" creates the next main game window,
// which starts from turn 1 and closes the old windows.
TEST_F(LifeCycle, PlayAgainKeepsTheResultAndStopDialogUntilTheNextGame) {
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        testing::close_all_forms();
        new_game(17);
        GameMainWindow* w = start_game("3", "COM");
        ASSERT_NE(w, nullptr);
        click(w->HELP);
        ASSERT_NE(help_window(), nullptr);
        click(help_window()->cmdRETTOGAME);
        click(w->cmdEND);
        ASSERT_NE(stop_game_window(), nullptr);
        click(stop_game_window()->RETTOZORVEN);
        settle();
        ASSERT_TRUE(wait_active(w->form));
        play(*w, 1);
        play(*w, 1);
        ASSERT_EQ(GAMEEND, 1);
        ScoreWindow* s = score_window();
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> result = shown_result(*s);
        ASSERT_EQ(result[0], "☆☆☆☆☆☆☆☆☆☆☆☆ 結果発表 ☆☆☆☆☆☆☆☆☆☆☆☆");
        StopGameWindow* stop = stop_game_window();
        ASSERT_NE(stop, nullptr);
        click(s->cmdENDDISPSC);
        settle();
        ASSERT_NE(replay_window(), nullptr);
        click(replay_window()->cmdIKU);
        settle();
        EXPECT_EQ(live_forms(), (std::vector<FormId>{frmTITLE, frmgraph, frmDISPSC, frmSTOPGAME}));
        EXPECT_EQ(GAMEEND, 0);
        ASSERT_EQ(score_window(), s);
        ASSERT_EQ(stop_game_window(), stop);

        place.go();
        ASSERT_TRUE(form_exists(place.window));
        EXPECT_EQ(live_forms(),
                  (std::vector<FormId>{place.window, frmgraph, frmDISPSC, frmSTOPGAME}));
        // s and stop are used below only while they are still the windows open.
        ASSERT_EQ(score_window(), s);
        ASSERT_EQ(stop_game_window(), stop);
        // The next game's fresh state does not reach the finished game's result.
        s->form.request_repaint();
        settle();
        EXPECT_EQ(shown_result(*s), result);
        EXPECT_EQ(s->cmdENDDISPSC.caption(), "ゲーム終了");
        message_boxes().clear();

        click(stop->RETTOZORVEN);
        settle();
        EXPECT_EQ(live_forms(),
                  (std::vector<FormId>{place.window, frmgraph, frmDISPSC, frmSTOPGAME}));
        ASSERT_EQ(score_window(), s);
        ASSERT_EQ(stop_game_window(), stop);
        click(s->cmdENDDISPSC);
        settle();
        EXPECT_EQ(live_forms(), (std::vector<FormId>{place.window, frmgraph, frmSTOPGAME}));
        EXPECT_EQ(created[frmGAMEMAIN], 1);
        EXPECT_EQ(created[frmREPLAY], 1);
        EXPECT_TRUE(message_boxes().empty());
        EXPECT_EQ(end_requests(), 0);
        ASSERT_EQ(stop_game_window(), stop);
        click(stop->ENDZORVEN);
        settle();
        EXPECT_EQ(end_requests(), 1);
    }

    // From the editor, back to the settings and into the next game, which closes the stop dialog.
    ASSERT_NE(editor_window(), nullptr);
    click(editor_window()->cmdRET);
    settle();
    ASSERT_NE(settings_window(), nullptr);
    EXPECT_EQ(live_forms(), (std::vector<FormId>{frmCSSETUP, frmgraph, frmSTOPGAME}));
    EXPECT_EQ(created[frmGAMEMAIN], 1);
    click(settings_window()->cmdGAMESTART);
    settle();
    EXPECT_EQ(created[frmGAMEMAIN], 2);
    GameMainWindow* w = game_main_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(live_forms(), (std::vector<FormId>{frmGAMEMAIN, frmgraph}));
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(NOWPL, 1);
    EXPECT_EQ(w->lblMES1.caption(), "切りたいカードをクリックしてね☆ﾐ");
}

// Between games is the game's state, not the windows': after "しちゃう", the title, the settings
// or the editor closed with its frame leaves only the graph, the finished game's result and its
// stop dialog, and still the result keeps what it showed, the stop dialog's "ゲームに戻っちゃう"
// (clicked, or pressed with a key) does nothing and the result's OK only closes it: no game
// window, no box, no sound. The next game, started as the program starts one, goes through the
// settings: its waves are joined, seat 2 greets with its sound and every move plays one.
TEST_F(LifeCycle, FrameClosesBetweenGamesLeadIntoNoGame) {
    // The program's own sounds, and a greeting wave for seat 2, where the title's load finds them.
    for (const char* name : {"TADA.WAV", "DING.WAV", "CHORD.WAV", "CHIMES.WAV", "HELLO.WAV"}) {
        dos_wave(name);
    }
    platform::set_windows_dir(platform::from_native(sound_dir));
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        testing::close_all_forms();
        new_game(23);
        GameMainWindow* w = start_game("3", "COM");
        ASSERT_NE(w, nullptr);
        click(w->cmdEND);
        click(stop_game_window()->RETTOZORVEN);
        settle();
        ASSERT_TRUE(wait_active(w->form));
        play(*w, 1);
        play(*w, 1);
        ASSERT_EQ(GAMEEND, 1);
        ScoreWindow* s = score_window();
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> result = shown_result(*s);
        StopGameWindow* stop = stop_game_window();
        ASSERT_NE(stop, nullptr);
        click(s->cmdENDDISPSC);
        settle();
        click(replay_window()->cmdIKU);
        settle();
        place.go();
        ASSERT_TRUE(form_exists(place.window));
        close_with_frame(*form_of(place.window));
        ASSERT_EQ(live_forms(), (std::vector<FormId>{frmgraph, frmDISPSC, frmSTOPGAME}));
        message_boxes().clear();
        sounds.clear();

        s->form.request_repaint();
        settle();
        EXPECT_EQ(shown_result(*s), result);
        EXPECT_EQ(s->cmdENDDISPSC.caption(), "ゲーム終了");
        click(stop->RETTOZORVEN);
        settle();
        stop->form.show_and_raise();
        ASSERT_TRUE(wait_active(stop->form));
        testing::press_key(stop->form, Qt::Key_Space);
        settle();
        EXPECT_EQ(live_forms(), (std::vector<FormId>{frmgraph, frmDISPSC, frmSTOPGAME}));
        s->form.request_repaint();
        settle();
        EXPECT_EQ(shown_result(*s), result);
        click(s->cmdENDDISPSC);
        settle();
        EXPECT_EQ(live_forms(), (std::vector<FormId>{frmgraph, frmSTOPGAME}));
        EXPECT_EQ(created[frmGAMEMAIN], 1);
        EXPECT_EQ(created[frmREPLAY], 1);
        EXPECT_TRUE(message_boxes().empty());
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(end_requests(), 0);
    }

    // The next game, from the title as at program start, through the settings.
    PLMES[2][PMHELLO] = "よろしく";
    WAVFNAME[2][WAVFHELLO] = "HELLO.WAV";
    ASSERT_NO_FATAL_FAILURE(testing::open_settings_from_title());
    choose(settings_window()->cmbCSSETUP, 1);
    message_boxes().clear();
    sounds.clear();
    click(settings_window()->cmdGAMESTART);
    settle();
    GameMainWindow* w = game_main_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(created[frmGAMEMAIN], 2);
    EXPECT_EQ(live_forms(), (std::vector<FormId>{frmGAMEMAIN, frmgraph}));
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_NE(message_boxes()[0].find("「よろしく」"), std::string::npos) << message_boxes()[0];
    EXPECT_EQ(sounds, (std::vector<Sound>{{wave_native("HELLO.WAV"), 0}}));
    EXPECT_EQ(WAVFNAME[1][1], platform::from_native(wave_native("TADA.WAV")));
    ASSERT_TRUE(wait_active(w->form));
    play(*w, 1);
    EXPECT_EQ(message_boxes().size(), 4u);
    ASSERT_EQ(sounds.size(), 4u);
    for (std::size_t i = 1; i < sounds.size(); ++i) {
        EXPECT_EQ(sounds[i].boxes_before, i);
        EXPECT_EQ(sounds[i].native.rfind(sound_dir + "/", 0), 0u) << sounds[i].native;
    }
    platform::set_windows_dir("");
    PLMES[2][PMHELLO].clear();
    WAVFNAME[2][WAVFHELLO].clear();
}

// "確定してｹﾞｰﾑへ" right after "しちゃう", with the result and the stop dialog still open: the
// next game window's load closes both.
TEST_F(LifeCycle, TheNextGameClosesTheOldResultAndStopDialog) {
    GameMainWindow* w = start_game("3", "COM");
    ASSERT_NE(w, nullptr);
    click(w->cmdEND);
    click(stop_game_window()->RETTOZORVEN);
    settle();
    play(*w, 1);
    play(*w, 1);
    ASSERT_EQ(GAMEEND, 1);
    click(score_window()->cmdENDDISPSC);
    settle();
    click(replay_window()->cmdIKU);
    settle();
    ASSERT_EQ(live_forms(), (std::vector<FormId>{frmTITLE, frmgraph, frmDISPSC, frmSTOPGAME}));
    w = start_game("2", "MAN");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(created[frmGAMEMAIN], 2);
    EXPECT_EQ(live_forms(), (std::vector<FormId>{frmGAMEMAIN, frmgraph}));
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(MAXMEM, 2);
    // The new game's own score window and stop dialog are fresh ones.
    click(w->cmdDISPSC);
    settle();
    ASSERT_NE(score_window(), nullptr);
    EXPECT_EQ(score_window()->form.caption(), "☆☆☆☆☆☆☆☆☆☆☆☆ 途中経過 ☆☆☆☆☆☆☆☆☆☆☆☆");
    EXPECT_EQ(score_window()->cmdENDDISPSC.caption(), "ＯＫ");
    click(score_window()->cmdENDDISPSC);
    settle();
    EXPECT_FALSE(form_exists(frmDISPSC));
    EXPECT_TRUE(wait_active(w->form));
}

// Two persons; seat 1 has played, seat 2 is to move. The game window closed with its frame and
// asked back by the score window's OK, help or the stop dialog is created again with the game as
// it stood: seat 1's move is kept, seat 2's status and hand are shown, and seat 2's click plays
// seat 2's card. The window that asked it back stays open as it does for a live game window,
// except the score window, whose OK closes it.
TEST_F(LifeCycle, FrameCloseMidTurnKeepsTheMove) {
    for (const Return& r : returns) {
        SCOPED_TRACE(r.name);
        testing::close_all_forms();
        new_game(41);
        GameMainWindow* w = start_game("2", "MAN");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(MAXMEM, 2);
        ASSERT_EQ(PLCOM[2], "MAN");
        set_hand(1, {4, 4, 4, 4, 4, 4, 4, 4});
        play(*w, 3);
        ASSERT_EQ(message_boxes().size(), 1u);
        ASSERT_EQ(NOWPL, 2);
        const float moved = PLSPEED[1][1];
        ASSERT_EQ(moved, 4.0f);
        click(w->*r.opener);
        settle();
        ASSERT_TRUE(form_exists(r.from));
        const Standing before = standing(*w);
        EXPECT_EQ(before.status.rfind("PLAYER 2/", 0), 0u) << before.status;

        ASSERT_NO_FATAL_FAILURE(close_and_ask_back(w, r));
        EXPECT_EQ(created[frmGAMEMAIN], 2);
        EXPECT_EQ(standing(*w), before);
        EXPECT_EQ(form_exists(r.from), r.stays);
        EXPECT_EQ(message_boxes().size(), 1u);

        play(*w, 1);
        ASSERT_EQ(message_boxes().size(), 2u);
        EXPECT_EQ(message_boxes()[1].rfind("ﾌﾟﾚｰﾔｰ 2", 0), 0u) << message_boxes()[1];
        EXPECT_EQ(PLSPEED[1][1], moved);
        EXPECT_EQ(NOWTURN, 2);
        EXPECT_EQ(NOWPL, 1);
        EXPECT_EQ(PLSPEED[1][2], moved) << "turn 2 starts from the kept move";
    }
}

// After the last turn the same close and return (help or a stop dialog opened during the game)
// shows the end: "！！全ターン終了！！", player 1 in the last turn, cards that ignore clicks, and
// the result window as it was, neither scored again nor re-created, without a second chime.
TEST_F(LifeCycle, FrameCloseAfterTheLastTurnKeepsTheResult) {
    for (const Return& r : returns) {
        if (r.from == frmDISPSC) continue;  // after the game its OK asks for another game
        SCOPED_TRACE(r.name);
        testing::close_all_forms();
        new_game(43);
        GameMainWindow* w = start_game("2", "MAN");
        ASSERT_NE(w, nullptr);
        click(w->*r.opener);
        click(r.back());
        settle();
        ASSERT_TRUE(wait_active(w->form));
        for (std::int16_t card : {2, 7, 5, 1}) play(*w, card);
        ASSERT_EQ(GAMEEND, 1);
        ScoreWindow* s = score_window();
        ASSERT_NE(s, nullptr);
        const Standing before = standing(*w);
        EXPECT_EQ(before.message, "！！全ターン終了！！");
        const std::vector<std::string> result = shown_result(*s);
        const std::size_t boxes = message_boxes().size();
        const std::size_t heard = sounds.size();
        const int scores_created = created[frmDISPSC];

        ASSERT_NO_FATAL_FAILURE(close_and_ask_back(w, r));
        EXPECT_EQ(standing(*w), before);
        for (std::int16_t i = 1; i <= 8; ++i) click(w->lblCARD[i]);
        settle();
        EXPECT_EQ(standing(*w), before);
        EXPECT_EQ(message_boxes().size(), boxes);
        EXPECT_EQ(sounds.size(), heard);
        ASSERT_EQ(score_window(), s);
        EXPECT_EQ(created[frmDISPSC], scores_created);
        s->form.request_repaint();
        settle();
        EXPECT_EQ(shown_result(*s), result);
        EXPECT_EQ(s->cmdENDDISPSC.caption(), "ゲーム終了");
    }
}

}  // namespace
}  // namespace zorven
