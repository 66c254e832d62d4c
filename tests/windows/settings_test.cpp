// SPDX-License-Identifier: MIT
// The settings window: what it shows when opened from the title, how the typed values reach the
// state (only through the course list and the course labels, clamped to what can be played), the
// editor buttons, and the start of the game with its greetings.

#include "windows/settings.h"

#include "engine/cards.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/title.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

using testing::choose;
using testing::retype;

const std::string manual_course = "ﾏﾆｭｱﾙ(数値を入力してください)";

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = (std::filesystem::temp_directory_path() / "zorven-set-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        wave_dir = dir;
        for (const char* name : {"HELLO1.WAV", "HELLO2.WAV", "HELLO3.WAV"}) {
            std::ofstream(wave_dir / name) << "RIFF";
        }
        // Sounds and boxes in one record, each with whether the game window had replaced this
        // one when it came.
        platform::set_sound_handler([this](const std::string& native) { log("sound " + native); });
        platform::set_msgbox_handler([this](const std::string& text) { log("box " + text); });
        from_title();
    }
    void TearDown() override {
        set_created_observer({});
        platform::set_sound_handler({});
        platform::set_msgbox_handler(
            [](const std::string& text) { testing::message_boxes().push_back(text); });
        testing::close_all_forms();
        for (std::int16_t p = 1; p <= PLMAX; ++p) {
            PLMES[p][PMHELLO].clear();
            WAVFNAME[p][WAVFHELLO].clear();
        }
        std::error_code ec;
        std::filesystem::remove_all(wave_dir, ec);
    }

    void log(const std::string& what) {
        events.push_back(what);
        in_game.push_back(form_exists(frmGAMEMAIN) && !form_exists(frmCSSETUP));
    }

    // A fresh run's way in: the title window and its "ゲームへ".
    void from_title() {
        testing::close_all_forms();
        ASSERT_NO_FATAL_FAILURE(testing::open_settings_from_title());
        ASSERT_TRUE(testing::wait_active(settings_window()->form));
    }

    SettingsWindow& w() { return *settings_window(); }

    // The texts of the boxes logged, in order.
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const std::string& e : events) {
            if (e.rfind("box ", 0) == 0) texts.push_back(e.substr(4));
        }
        return texts;
    }

    std::string dos(const char* name) const {
        return platform::from_native((wave_dir / name).string());
    }
    std::string native(const char* name) const { return (wave_dir / name).string(); }

    QPoint in_window(const ui::Control& c, QPoint at) const {
        QWidget* widget = ui::native(c);
        return widget->mapTo(widget->window(), at);
    }
    QWindow* window() { return ui::native(w().form)->windowHandle(); }

    // A movement to a new point of a course label (Qt drops a move to the point it is at).
    QPoint move_over(const ui::Label& label) {
        const QPoint at = in_window(label, QPoint(5 + (++moves % 20), 5));
        QTest::mouseMove(window(), at);
        return at;
    }

    void start_game() {
        testing::click(w().cmdGAMESTART);
        testing::settle();
    }

    std::filesystem::path wave_dir;
    std::vector<std::string> events;
    std::vector<bool> in_game;
    int moves = 0;
};

// From the title the window shows the default players and course whatever the run set before,
// and offers its fixed kind and course lists.
TEST_F(Settings, OpensWithTheDefaults) {
    // A run whose earlier game had other settings.
    testing::close_all_forms();
    MAXMEM = 1;
    CSNO = 2;
    PLNAME[1] = "前の人";
    PLCOM[2] = "MAN";
    from_title();

    EXPECT_EQ(w().txtMAXMEM.text(), " 3");
    const char* names[] = {"", "あなた", "そるね", "ゆりえ"};
    const char* kinds[] = {"", "MAN", "COM", "COM"};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(w().txtPLNAME[i].text(), names[i]);
        EXPECT_EQ(w().cmbPLCOM[i - 1].text(), kinds[i]);
    }
    EXPECT_EQ(w().cmbCSSETUP.selected(), 0);
    EXPECT_EQ(w().cmbCSSETUP.text(), "標準ｺｰｽ[10ﾀｰﾝ]");
    EXPECT_EQ(w().txtGOALP.text(), " 100");
    EXPECT_EQ(w().txtMAXTURN.text(), " 10");

    const std::vector<std::vector<std::string>> kind_lists = {
        {"MAN"}, {"COM", "MAN"}, {"COM", "MAN"}};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> items;
        for (int k = 0; k < w().cmbPLCOM[i].item_count(); ++k)
            items.push_back(w().cmbPLCOM[i].item(k));
        EXPECT_EQ(items, kind_lists[static_cast<std::size_t>(i)]) << "seat " << i + 1;
    }
    std::vector<std::string> courses;
    for (int k = 0; k < w().cmbCSSETUP.item_count(); ++k) courses.push_back(w().cmbCSSETUP.item(k));
    EXPECT_EQ(courses, (std::vector<std::string>{"標準ｺｰｽ[10ﾀｰﾝ]", "ﾃｽﾄｺｰｽ[2ﾀｰﾝ]", manual_course}));
}

// Typing alone changes nothing; a movement over either course label (every one, not only the
// first), a press, a release and a choice from the course list each take the typed values over.
TEST_F(Settings, EveryCourseEventApplies) {
    QPoint held;
    struct Trigger {
        const char* name;
        std::function<void()> fire;
    };
    const Trigger triggers[] = {
        {"move over コース設定", [&] { held = move_over(w().lblCSSETUP[0]); }},
        {"another move over it", [&] { held = move_over(w().lblCSSETUP[0]); }},
        {"press without moving", [&] { QTest::mousePress(window(), Qt::LeftButton, {}, held); }},
        // Held down, the label keeps the mouse: the movement away reaches it.
        {"move away while held",
         [&] { QTest::mouseMove(window(), in_window(w().lblGOALP, QPoint(5, 5))); }},
        {"release away from it, no click",
         [&] {
             QTest::mouseRelease(window(), Qt::LeftButton, {},
                                 in_window(w().lblGOALP, QPoint(5, 5)));
         }},
        {"move over the other label", [&] { move_over(w().lblCSSETUP[1]); }},
        {"choice from the course list", [&] { choose(w().cmbCSSETUP, 0); }},
    };
    int n = 0;
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.name);
        const std::string name = "名前" + std::to_string(++n);
        const std::string players = n % 2 == 0 ? "2" : "1";
        const std::string before = PLNAME[1];
        retype(w().txtPLNAME[1], name);
        retype(w().txtMAXMEM, players);
        EXPECT_EQ(PLNAME[1], before);
        t.fire();
        EXPECT_EQ(PLNAME[1], name);
        EXPECT_EQ(MAXMEM, n % 2 == 0 ? 2 : 1);
    }
}

// A number of players outside 1-3, or a text that is no number, shows and plays as 3.
TEST_F(Settings, NumberOfPlayersOutsideRangeBecomesThree) {
    struct Case {
        const char* typed;
        const char* shown;
        std::int16_t players;
    };
    const Case cases[] = {{"5", " 3", 3},   {"0", " 3", 3}, {"-1", " 3", 3},
                          {"abc", " 3", 3}, {"2", " 2", 2}, {"1.5", " 2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        retype(w().txtMAXMEM, c.typed);
        move_over(w().lblCSSETUP[0]);
        EXPECT_EQ(w().txtMAXMEM.text(), c.shown);
        EXPECT_EQ(MAXMEM, c.players);
    }
}

// Choosing the test course shows its goal and last turn at once; a course name typed over
// leaves no entry chosen, which plays course 0.
TEST_F(Settings, TestCourseShowsAtOnce) {
    choose(w().cmbCSSETUP, 1);
    EXPECT_EQ(CSNO, 1);
    EXPECT_EQ(w().txtGOALP.text(), " 10");
    EXPECT_EQ(w().txtMAXTURN.text(), " 2");
    EXPECT_EQ(GOALP, 10);
    EXPECT_EQ(MAXTURN, 2);

    testing::type(w().cmbCSSETUP, "x");
    move_over(w().lblCSSETUP[1]);
    EXPECT_EQ(CSNO, 0);
    EXPECT_EQ(w().cmbCSSETUP.text(), "標準ｺｰｽ[10ﾀｰﾝ]");
    EXPECT_EQ(w().txtGOALP.text(), " 100");
    EXPECT_EQ(w().txtMAXTURN.text(), " 10");
}

// The manual course takes over what the boxes show when it is chosen, then what is typed on the
// next apply, and keeps it when the window is created again from the state.
TEST_F(Settings, ManualCourseTakesTheBoxes) {
    choose(w().cmbCSSETUP, 2);
    EXPECT_EQ(w().cmbCSSETUP.text(), manual_course);
    EXPECT_EQ(w().txtGOALP.text(), " 100");
    EXPECT_EQ(w().txtMAXTURN.text(), " 10");
    EXPECT_EQ(CSGOALP[2], 100);
    EXPECT_EQ(CSMAXTURN[2], 10);

    retype(w().txtGOALP, "300");
    retype(w().txtMAXTURN, "20");
    move_over(w().lblCSSETUP[0]);
    EXPECT_EQ(w().txtGOALP.text(), " 300");
    EXPECT_EQ(w().txtMAXTURN.text(), " 20");
    EXPECT_EQ(CSGOALP[2], 300);
    EXPECT_EQ(CSMAXTURN[2], 20);
    EXPECT_EQ(GOALP, 300);
    EXPECT_EQ(MAXTURN, 20);

    // As when the editor returns here.
    close_form(frmCSSETUP);
    open_form(frmCSSETUP);
    ASSERT_NE(settings_window(), nullptr);
    EXPECT_EQ(w().cmbCSSETUP.selected(), 2);
    EXPECT_EQ(w().txtGOALP.text(), " 300");
    EXPECT_EQ(w().txtMAXTURN.text(), " 20");
    EXPECT_EQ(CSGOALP[2], 300);
    EXPECT_EQ(CSMAXTURN[2], 20);
}

// Manual values that cannot be played are kept in range: last turn 1-50, goal at least 1; the
// boxes show what will be played.
TEST_F(Settings, ManualValuesKeptPlayable) {
    choose(w().cmbCSSETUP, 2);
    struct Case {
        const char* goal;
        const char* turn;
        std::int16_t goal_played;
        std::int16_t turn_played;
    };
    const Case cases[] = {{"0", "0", 1, 1},           {"-5", "51", 1, 50},  {"abc", "", 1, 1},
                          {"70000", "50", 32767, 50}, {"2.5", "3.5", 2, 4}, {"1", "1", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.goal) + " / " + c.turn);
        retype(w().txtGOALP, c.goal);
        retype(w().txtMAXTURN, c.turn);
        move_over(w().lblCSSETUP[1]);
        EXPECT_EQ(GOALP, c.goal_played);
        EXPECT_EQ(MAXTURN, c.turn_played);
        EXPECT_EQ(w().txtGOALP.text(), " " + std::to_string(c.goal_played));
        EXPECT_EQ(w().txtMAXTURN.text(), " " + std::to_string(c.turn_played));
    }
    retype(w().txtGOALP, "0");
    retype(w().txtMAXTURN, "99");
    start_game();
    EXPECT_EQ(GOALP, 1);
    EXPECT_EQ(MAXTURN, 50);
}

// On a fixed course the boxes are displays only: a goal typed there is not played, and the game
// starts with no greeting when no seat has a greeting line.
TEST_F(Settings, FixedCourseIgnoresTypedGoal) {
    retype(w().txtGOALP, "300");
    start_game();
    EXPECT_EQ(GOALP, 100);
    EXPECT_EQ(MAXTURN, 10);
    EXPECT_EQ(NOWPL, 1);
    EXPECT_TRUE(form_exists(frmGAMEMAIN));
    EXPECT_FALSE(form_exists(frmCSSETUP));
    EXPECT_TRUE(events.empty());
}

// Only the exact text "COM" makes a computer player: after player 1's move a computer seat 2
// moves by itself and says its line; any other kind waits for a person's click, plays the card
// clicked, and its report carries no line.
TEST_F(Settings, OnlyExactComIsComputer) {
    struct Case {
        const char* kind;
        bool computer;
    };
    const Case cases[] = {{"COM", true}, {"com", false}, {"COM ", false}, {"MAN", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.kind + "'");
        from_title();
        retype(w().txtMAXMEM, "2");
        retype(w().cmbPLCOM[1], c.kind);
        start_game();
        EXPECT_EQ(PLCOM[2], c.kind);
        ASSERT_NE(game_main_window(), nullptr);
        testing::click(game_main_window()->lblCARD[1]);
        testing::settle();
        EXPECT_EQ(NOWPL, c.computer ? 1 : 2);
        EXPECT_EQ(NOWTURN, c.computer ? 2 : 1);
        if (!c.computer) {
            events.clear();
            const std::string card = CARDNAME(2, 3);
            const std::int16_t value = CARDV[2][3];
            testing::click(game_main_window()->lblCARD[3]);
            testing::settle();
            EXPECT_EQ(TURNCARD[2][1], value);
            EXPECT_EQ(boxes(), std::vector<std::string>{"ﾌﾟﾚｰﾔｰ 2そるねは\n" + card +
                                                        "を切りました\n速度は" + num_text(value) +
                                                        "になりました"});
        }
        const std::vector<std::string> shown = boxes();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().find("そるね「") != std::string::npos, c.computer) << shown.back();
    }
}

// Every seat with a greeting line greets once the game window has replaced this one, also seats
// beyond the number of players, in seat order, each sound just before its box; a seat without
// a line neither sounds nor speaks. Wave names are joined to their directories first.
TEST_F(Settings, GreetingsSlotBySlot) {
    retype(w().txtMAXMEM, "1");
    PLMES[1][PMHELLO] = "よろしく";
    PLMES[3][PMHELLO] = "負けないわ";
    const std::string dir = platform::from_native(wave_dir.string());
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        WAVFDIR[p] = dir;
        WAVFNAME[p][WAVFHELLO] = "HELLO" + std::to_string(p) + ".WAV";
    }
    start_game();
    EXPECT_EQ(MAXMEM, 1);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "sound " + native("HELLO1.WAV"),
                          "box ﾌﾟﾚｰﾔｰ 1あなた\nからのメッセージです\n「よろしく」",
                          "sound " + native("HELLO3.WAV"),
                          "box ﾌﾟﾚｰﾔｰ 3ゆりえ\nからのメッセージです\n「負けないわ」",
                      }));
    EXPECT_EQ(in_game, std::vector<bool>(events.size(), true));
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        EXPECT_EQ(WAVFNAME[p][1], dir + "\\TADA.WAV");
        EXPECT_EQ(WAVFNAME[p][WAVFHELLO], dir + "\\HELLO" + std::to_string(p) + ".WAV");
    }
}

// A name that already holds a full path is not joined again, so the greeting of a second game
// in the same run still finds its sound; a name without a drive or root is joined; an empty
// name stays empty.
TEST_F(Settings, FullPathsAreNotJoinedAgain) {
    const std::string dir = platform::from_native(wave_dir.string());
    PLMES[1][PMHELLO] = "また会ったね";
    WAVFDIR[1] = dir;
    WAVFNAME[1][WAVFHELLO] = "HELLO1.WAV";
    WAVFDIR[2] = "C:\\snd\\";
    WAVFNAME[2][WAVFHELLO] = "\\root\\B.WAV";
    WAVFDIR[3] = "C:\\snd";
    WAVFNAME[3][WAVFHELLO] = "D:B.WAV";
    WAVFNAME[3][1] = "sub\\A.WAV";
    WAVFNAME[2][2] = "";
    start_game();
    EXPECT_EQ(WAVFNAME[1][WAVFHELLO], dir + "\\HELLO1.WAV");
    EXPECT_EQ(WAVFNAME[2][WAVFHELLO], "\\root\\B.WAV");
    EXPECT_EQ(WAVFNAME[2][2], "");
    EXPECT_EQ(WAVFNAME[3][WAVFHELLO], "D:B.WAV");
    EXPECT_EQ(WAVFNAME[3][1], "C:\\snd\\sub\\A.WAV");

    // The next game of the run, the way the play-again dialog starts it.
    open_form(frmTITLE);
    close_form(frmGAMEMAIN);
    testing::click(title_window()->cmdCSSETUP);
    testing::settle();
    ASSERT_NE(settings_window(), nullptr);
    events.clear();
    start_game();
    EXPECT_EQ(WAVFNAME[1][WAVFHELLO], dir + "\\HELLO1.WAV");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "sound " + native("HELLO1.WAV"));
}

// At the start of a game each seat's wave is looked for in its wave directory, then beside its
// character data file, then among the program's own sounds, and the path found is what the game
// and the greeting play; a name found nowhere keeps its wave directory.
TEST_F(Settings, GameStartFindsEachSeatsWaves) {
    const std::filesystem::path own = wave_dir / "own", pack = wave_dir / "pack",
                                prog = wave_dir / "prog";
    for (const auto& f :
         {own / "CHIMES.WAV", own / "DING.WAV", pack / "PACK.WAV", pack / "HI.WAV"}) {
        std::filesystem::create_directories(f.parent_path());
        std::ofstream(f) << "RIFF";
    }
    std::filesystem::create_directories(prog);
    const auto dos = [](const std::filesystem::path& p) {
        return platform::from_native(p.string());
    };
    platform::set_windows_dir(dos(own));
    CHDFNAME[2] = dos(pack / "A.CHD");
    WAVFDIR[2] = dos(prog);
    WAVFNAME[2][1] = "PACK.WAV";
    WAVFNAME[2][2] = "DING.WAV";
    WAVFNAME[2][3] = "NONE.WAV";
    WAVFNAME[2][WAVFHELLO] = "HI.WAV";
    PLMES[2][PMHELLO] = "やあ";
    start_game();
    platform::set_windows_dir("");
    CHDFNAME[2].clear();
    EXPECT_EQ(WAVFNAME[2][1], dos(pack / "PACK.WAV"));
    EXPECT_EQ(WAVFNAME[2][2], dos(own / "DING.WAV"));
    EXPECT_EQ(WAVFNAME[2][3], dos(prog / "NONE.WAV"));
    EXPECT_EQ(WAVFNAME[2][WAVFHELLO], dos(pack / "HI.WAV"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "sound " + (pack / "HI.WAV").string());
}

// Each editor button opens the editor for its seat with the picker's answer cleared before the
// editor is created, and closes this window without taking over what was typed.
TEST_F(Settings, EditorButtonsOpenTheEditor) {
    std::int16_t gfok_at_load = -1;
    std::int16_t seat_at_load = -1;
    set_created_observer([&](FormId id, ui::Form&) {
        if (id != frmMESSETUP) return;
        gfok_at_load = GFOK;
        seat_at_load = NOWPL;
    });
    for (std::int16_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        from_title();
        GFOK = 1;
        retype(w().txtPLNAME[1], "打っただけ");
        testing::click(w().cmdMESSETUP[k]);
        testing::settle();
        EXPECT_EQ(gfok_at_load, 0);
        EXPECT_EQ(seat_at_load, k + 1);
        EXPECT_TRUE(form_exists(frmMESSETUP));
        EXPECT_FALSE(form_exists(frmCSSETUP));
        EXPECT_EQ(PLNAME[1], "あなた");
    }
}

}  // namespace
}  // namespace zorven
