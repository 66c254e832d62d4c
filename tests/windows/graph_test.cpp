// SPDX-License-Identifier: MIT
// The progress graph, read off the window's pixels and labels: frame, lines, texts and legend
// as functions of the game state, DRAWGRAPH's windows, and a whole race move by move.

#include "windows/graph.h"

#include "engine/cards.h"
#include "engine/graph_setup.h"
#include "engine/new_game.h"
#include "engine/turns.h"
#include "platform/random.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zorven {
namespace {

constexpr Colour black = 0x000000;
constexpr Colour red = 0xFF0000;
constexpr Colour green = 0x00FF00;
constexpr Colour blue = 0x0000FF;

class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        NEWGAME();
        DEFPLAYERS();
        PLPOS = {};
        PLSPEED = {};
        GAMEEND = 0;
        NOWTURN = 1;
        NOWPL = 1;
    }
    void TearDown() override { testing::close_all_forms(); }

    // Every player p's position at turn t, for turns 0..last.
    static void positions(std::int16_t last, const std::function<float(int p, int t)>& pos) {
        for (int p = 1; p <= PLMAX; ++p) {
            for (int t = 0; t <= last; ++t) PLPOS[p][t] = pos(p, t);
        }
    }

    GraphWindow& window() {
        if (graph_window() == nullptr) open_form(frmgraph);
        return *graph_window();
    }
    // The client area as the window paints it now, from the state.
    QImage shot() { return ui::native(window().form)->grab().toImage(); }
    // The text lines lie over the top of the plot; hidden, no glyph covers a pixel looked at.
    void hide_texts() {
        window().lblGRSETUMEI.set_visible(false);
        window().lblGRSETUMEI2.set_visible(false);
    }
};

Colour at(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// Pixels of a colour from column x_from rightwards, above row y_to.
int count(const QImage& img, Colour c, int x_from = 0, int y_to = 10000) {
    int n = 0;
    for (int y = 0; y < std::min(y_to, img.height()); ++y) {
        for (int x = x_from; x < img.width(); ++x) n += at(img, x, y) == c;
    }
    return n;
}

// Turns and positions map to pixels by floor(v + 0.5) between the frame's edges.
TEST_F(Graph, MapsTurnsAndPositionsToPixels) {
    struct Case {
        std::int16_t goal, last;
        double turn, pos;
        int x, y;
    };
    const Case cases[] = {
        {100, 10, 5, 50, 250, 95},    {100, 10, 0, 0, 100, 180},   {100, 10, 10, 100, 400, 10},
        {100, 10, 5, 200, 250, -160}, {100, 10, 1, -10, 130, 197}, {500, 3, 1, 250, 200, 95},
        {100, 8, 1, 25, 138, 138},    {0, 0, 3, 40, 100, 180},
    };
    for (const Case& c : cases) {
        GOALP = c.goal;
        MAXTURN = c.last;
        GRVMIN = 0;
        GRVMAX = GOALP;
        EXPECT_EQ(GRX(c.turn), c.x) << c.goal << " " << c.last << " " << c.turn;
        EXPECT_EQ(GRY(c.pos), c.y) << c.goal << " " << c.last << " " << c.pos;
    }
    EXPECT_EQ(GRXP(50), 250);
    EXPECT_EQ(GRYP(50), 95);
}

// The frame: position 0 and the position axis in black, the goal and the last turn in blue, in
// that order, one pixel wide; the text lines over the plot let it show through.
TEST_F(Graph, FrameInBlackAndBlue) {
    GOALP = 100;
    MAXTURN = 10;
    hide_texts();
    const QImage img = shot();
    const Colour ground = at(img, 450, 120);
    ASSERT_NE(ground, black);
    ASSERT_NE(ground, blue);
    struct Run {
        int x0, y0, x1, y1;
        Colour c;
    };
    const Run runs[] = {
        {100, 180, 399, 180, black},  {400, 180, 400, 180, blue},   // time axis; last turn on it
        {101, 10, 400, 10, blue},     {100, 10, 100, 10, black},    // goal; position axis on it
        {100, 11, 100, 179, black},   {400, 11, 400, 179, blue},    // the two verticals
        {99, 180, 99, 180, ground},   {401, 10, 401, 180, ground},  // nothing beyond
        {100, 181, 400, 181, ground}, {101, 9, 400, 9, ground},
        {101, 11, 399, 11, ground},   {101, 179, 399, 179, ground},
    };
    for (const Run& r : runs) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                ASSERT_EQ(at(img, x, y), r.c) << "(" << x << "," << y << ")";
            }
        }
    }

    // With the texts shown, the goal line is still there to the right of the first line's text.
    window().lblGRSETUMEI.set_visible(true);
    const QImage with_text = shot();
    QLabel* l = qobject_cast<QLabel*>(ui::native(window().lblGRSETUMEI));
    ASSERT_NE(l, nullptr);
    const int text_end = l->x() + QFontMetrics(l->font()).horizontalAdvance(l->text());
    ASSERT_LT(text_end, 380);
    for (int x = text_end + 2; x <= 400; ++x) EXPECT_EQ(at(with_text, x, 10), blue) << x;
}

// A segment runs from a player's position before the move to the one after it in the player's
// colour, later players over earlier ones, beyond the frame up to the window's edge.
TEST_F(Graph, SegmentsInThePlayersColours) {
    struct Case {
        std::int16_t players, mover;  // the mover goes to 50 at turn 5, the others elsewhere
        Colour c;
    };
    const Case cases[] = {{3, 1, black}, {3, 2, red}, {3, 3, green}, {2, 2, red}};
    GOALP = 100;
    MAXTURN = 10;
    NOWTURN = 5;
    hide_texts();
    for (const Case& c : cases) {
        MAXMEM = c.players;
        NOWPL = c.players;  // everybody has moved in turn 5
        positions(5, [&](int p, int t) { return p == c.mover ? 10.0f * t : 3.0f * t + p; });
        const QImage img = shot();
        EXPECT_EQ(at(img, 250, 95), c.c) << c.mover;   // turn 5, position 50
        EXPECT_EQ(at(img, 220, 112), c.c) << c.mover;  // turn 4, position 40
    }

    // The same line for everybody shows the last player's colour.
    struct Same {
        std::int16_t players;
        Colour c;
    };
    for (const Same& s : {Same{3, green}, Same{2, red}, Same{1, black}}) {
        MAXMEM = s.players;
        NOWPL = s.players;
        positions(5, [](int, int t) { return 10.0f * t; });
        EXPECT_EQ(at(shot(), 250, 95), s.c) << s.players;
    }

    // Past the goal: from (250, 27) towards (280, -160), drawn across the top of the window.
    MAXMEM = 3;
    NOWTURN = 6;
    NOWPL = 3;
    positions(6, [](int p, int t) { return p == 2 ? (t == 6 ? 200.0f : 18.0f * t) : 1.0f * t; });
    const QImage img = shot();
    EXPECT_EQ(at(img, 250, 27), red);
    int top_row = 0;
    for (int x = 250; x <= 260; ++x) top_row += at(img, x, 0) == red;
    EXPECT_GE(top_row, 1);
}

// Before a player's move in the current turn its segment is flat (the position carried forward);
// after the move it shows the move; players still to move show nothing of this turn.
TEST_F(Graph, FlatBeforeTheMoveRealAfter) {
    GOALP = 100;
    MAXTURN = 10;
    MAXMEM = 3;
    hide_texts();
    PLSPEED[1][2] = 10;
    PLPOS[1][2] = 30;  // y 129
    PLPOS[2][2] = 60;  // y 78
    NOWTURN = 3;
    NOWPL = 1;
    NEWTURN();
    const QImage before = shot();
    EXPECT_EQ(at(before, 160, 129), black);
    EXPECT_EQ(at(before, 175, 129), black);
    EXPECT_EQ(at(before, 190, 129), black);
    EXPECT_NE(at(before, 175, 78), red);  // player 2 has not moved in turn 3
    EXPECT_EQ(at(before, 160, 78), red);  // but its turn 2 is there

    TURNCARD[1][3] = 8;
    RESOLVE();  // speed 18, position 30 + 14 = 44: y 105
    const QImage after = shot();
    EXPECT_EQ(at(after, 160, 129), black);
    EXPECT_EQ(at(after, 190, 105), black);
    EXPECT_NE(at(after, 190, 129), black);
    EXPECT_NE(at(after, 175, 129), black);
}

// The two text lines: axis ranges with the ideal speed floor(floor(goal - position) / turns left)
// while turns are left, and every player's floored speed; numbers read through a cursor outside
// the tables are left out.
TEST_F(Graph, TextLines) {
    struct Case {
        const char* name;
        std::int16_t goal, last, players, turn, player;
        float pos;
        const char* line1;
        const char* line2;
    };
    const Case cases[] = {
        {"ideal speed 10", 100, 10, 2, 4, 1, 37.5f,
         "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  10  現在の理想速度  10",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5  2/-3 "},
        {"last turn", 100, 10, 3, 10, 3, 80.0f, "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  10",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5  2/-3  3/ 0 "},
        {"past the goal", 100, 10, 2, 8, 2, 107.0f,
         "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  10  現在の理想速度 -4",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5  2/-3 "},
        {"short of the goal", 500, 3, 1, 1, 1, 99.9f,
         "タテ／位置 0- 500  ヨコ／時間(ﾀｰﾝ) 0-  3  現在の理想速度  200",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5 "},
        {"more players than seats", 10, 2, 4, 2, 3, 0.0f, "タテ／位置 0- 10  ヨコ／時間(ﾀｰﾝ) 0-  2",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5  2/-3  3/ 0 "},
        {"player outside the seats", 100, 10, 3, 4, 4, 0.0f,
         "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  10", "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5  2/-3  3/ 0 "},
        {"turn outside the tables", 100, 60, 3, 55, 1, 0.0f,
         "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  60", "現在の速度 ﾌﾟﾚｰﾔｰ"},
        {"no goal, no turns", 0, 0, 1, 1, 1, 3.0f, "タテ／位置 0- 0  ヨコ／時間(ﾀｰﾝ) 0-  0",
         "現在の速度 ﾌﾟﾚｰﾔｰ 1/ 5 "},
    };
    for (const Case& c : cases) {
        GOALP = c.goal;
        MAXTURN = c.last;
        MAXMEM = c.players;
        NOWTURN = c.turn;
        NOWPL = c.player;
        if (c.turn <= TURNMAX) {
            PLSPEED[1][c.turn] = 5.7f;
            PLSPEED[2][c.turn] = -2.5f;
            PLSPEED[3][c.turn] = 0.0f;
            if (c.player <= PLMAX) PLPOS[c.player][c.turn] = c.pos;
        }
        shot();
        EXPECT_EQ(window().lblGRSETUMEI.caption(), c.line1) << c.name;
        EXPECT_EQ(window().lblGRSETUMEI2.caption(), c.line2) << c.name;
        EXPECT_FALSE(window().lblGRSETUMEI.enabled()) << c.name;  // drawn greyed
        EXPECT_FALSE(window().lblGRSETUMEI2.enabled()) << c.name;
    }
}

// The legend names each player in the player's colour on white; with two players the third
// entry is hidden, and a later three-player game shows it again.
TEST_F(Graph, LegendFollowsThePlayers) {
    GOALP = 100;
    MAXTURN = 10;
    MAXMEM = 2;
    shot();
    const GraphWindow& w = window();
    EXPECT_EQ(w.lblCPL[0].caption(), " 1.あなた");
    EXPECT_EQ(w.lblCPL[0].fore_colour(), black);
    EXPECT_EQ(w.lblCPL[0].back_colour(), 0xFFFFFFu);
    EXPECT_EQ(w.lblCPL[1].caption(), " 2.そるね");
    EXPECT_EQ(w.lblCPL[1].fore_colour(), red);
    EXPECT_TRUE(w.lblCPL[0].visible());
    EXPECT_TRUE(w.lblCPL[1].visible());
    EXPECT_FALSE(w.lblCPL[2].visible());

    NEWGAME();
    DEFPLAYERS();
    PLNAME[3] = "みっつめ";
    shot();
    EXPECT_TRUE(w.lblCPL[2].visible());
    EXPECT_EQ(w.lblCPL[2].caption(), " 3.みっつめ");
    EXPECT_EQ(w.lblCPL[2].fore_colour(), green);
    EXPECT_EQ(w.lblCPL[2].back_colour(), 0xFFFFFFu);
}

// A goal or a last turn of 0 draws no line at all, and turns and players beyond the tables are
// not drawn; the frame stays.
TEST_F(Graph, NoPlotWithoutGoalOrTurnsNorBeyondTheTables) {
    struct Case {
        std::int16_t goal, last, players, turn;
        int plot_end;  // x of the last turn drawn; 0: no plot
    };
    const Case cases[] = {
        {100, 10, 3, 11, 400},  // the control: lines are drawn
        {0, 10, 3, 11, 0},
        {100, 0, 3, 11, 0},
        {100, 60, 4, 60, 350},  // turn 50 of 60
    };
    hide_texts();
    for (const Case& c : cases) {
        GOALP = c.goal;
        MAXTURN = c.last;
        MAXMEM = c.players;
        NOWTURN = c.turn;
        NOWPL = 1;
        positions(TURNMAX, [](int p, int t) { return 1.0f * p * t; });
        const QImage img = shot();
        // Player 2's red, right of the legend (which names player 2 in red).
        const int after_plot = c.plot_end > 0 ? c.plot_end + 2 : 100;
        EXPECT_EQ(count(img, red, after_plot), 0) << c.goal << " " << c.last;
        if (c.plot_end > 0) {
            EXPECT_GT(count(img, red, 100), 0) << c.goal << " " << c.last;
        }
        EXPECT_EQ(at(img, 250, 180), black) << c.goal << " " << c.last;
        EXPECT_EQ(at(img, 400, 100), blue) << c.goal << " " << c.last;
    }
}

// Once the game is over every last segment is drawn, although the cursor is back on player 1.
TEST_F(Graph, FinishedGameShowsEveryLastMove) {
    GOALP = 100;
    MAXTURN = 10;
    MAXMEM = 3;
    NOWTURN = 10;
    NOWPL = 1;
    positions(10, [](int p, int t) { return (10.0f - 3 * p) * t; });  // 70, 40, 10 at the end
    hide_texts();
    for (const std::int16_t end : {0, 1}) {
        GAMEEND = end;
        const QImage img = shot();
        EXPECT_EQ(at(img, 400, 61), black);  // player 1 has moved in turn 10
        EXPECT_EQ(at(img, 400, 112), end ? red : blue) << end;
        EXPECT_EQ(at(img, 400, 163), end ? green : blue) << end;
    }
}

// DRAWGRAPH opens the graph once and keeps it, redraws it and brings the main game window back
// to the front; it never creates the main game window.
TEST_F(Graph, DrawGraphShowsAndGivesTheGameWindowBack) {
    GOALP = 100;
    MAXTURN = 10;
    DRAWGRAPH();
    ASSERT_TRUE(form_exists(frmgraph));
    EXPECT_FALSE(form_exists(frmGAMEMAIN));
    GraphWindow* first = graph_window();
    EXPECT_TRUE(first->form.is_visible());

    open_form(frmGAMEMAIN);
    NOWTURN = 2;
    NOWPL = 1;
    PLPOS[1][1] = 20;
    PLPOS[1][2] = 40;
    DRAWGRAPH();
    testing::settle();
    EXPECT_EQ(graph_window(), first);
    ASSERT_TRUE(testing::wait_active(*form_of(frmGAMEMAIN)));
    EXPECT_TRUE(form_of(frmGAMEMAIN)->is_active());
    EXPECT_TRUE(first->form.is_visible());
    EXPECT_EQ(first->lblGRSETUMEI.caption(),
              "タテ／位置 0- 100  ヨコ／時間(ﾀｰﾝ) 0-  10  現在の理想速度  7");
}

// The plot of the graph right of the legend (no text is drawn there once the text lines are
// hidden), with the window's background made transparent so that the style's colour does not
// count: what the canvas alone puts on the window.
QImage plot_picture(const QImage& shot) {
    const QRgb ground = shot.pixel(2, shot.height() - 2);  // below the legend, left of the plot
    QImage plot =
        shot.copy(80, 0, shot.width() - 80, shot.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x) {
            if (plot.pixel(x, y) == ground) plot.setPixel(x, y, 0);
        }
    }
    return plot;
}

// Finished seeded races draw exactly the pictures recorded from them, pixel for pixel: the frame,
// every segment in its player's colour, later players over earlier ones, lines beyond the frame
// clipped at the window's edge. ZORVEN_WRITE_GRAPH_REFERENCES=DIR writes the pictures drawn now
// into DIR instead of comparing them (and fails), to record them after a deliberate change.
TEST_F(Graph, SeededRacesDrawTheirRecordedPictures) {
    struct Case {
        const char* file;
        std::uint32_t seed;
        std::int16_t players, turns, goal;
    };
    const Case cases[] = {
        {"graph_race_10x3.png", 11, 3, 10, 100},
        {"graph_race_50x3.png", 1, 3, 50, 500},
        {"graph_race_50x1.png", 5, 1, 50, 2500},
    };
    const char* write_to = std::getenv("ZORVEN_WRITE_GRAPH_REFERENCES");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PLCOM = {"", "COM", "COM", "COM"};
        MAXMEM = c.players;
        MAXTURN = c.turns;
        GOALP = c.goal;
        GAMEEND = 0;
        NOWTURN = 1;
        NOWPL = 1;
        PLPOS = {};
        PLSPEED = {};
        platform::seed_random(c.seed);
        DEALALL();
        SORTHAND();
        NEWTURN();
        SORTHAND();
        while (GAMEEND == 0) {
            ASSERT_TRUE(play_move());
            advance_cursor();
            SORTHAND();
        }
        hide_texts();
        const QImage drawn = plot_picture(shot());
        if (write_to != nullptr) {
            // A recording run compares nothing, so it must not pass.
            ASSERT_TRUE(drawn.save(QString::fromUtf8(write_to) + "/" + c.file));
            ADD_FAILURE() << "recorded into " << write_to << ", not compared";
            continue;
        }

        const QImage want = QImage(QStringLiteral(ZORVEN_TEST_DATA "/") + c.file)
                                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(want.isNull()) << "no recorded picture";
        ASSERT_EQ(drawn.size(), want.size());
        int differ = 0;
        std::string first;
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                if (drawn.pixel(x, y) == want.pixel(x, y)) continue;
                if (differ++ == 0) {
                    first = "(" + std::to_string(x + 80) + "," + std::to_string(y) + ")";
                }
            }
        }
        EXPECT_EQ(differ, 0) << "pixels differ, the first at " << first;
        // The recorded picture holds the frame and every player's line.
        EXPECT_GT(count(want, blue), 300);
        for (int p = 1; p <= c.players; ++p) EXPECT_GT(count(want, PLCOLOR[p]), 40) << p;
    }
}

// A whole race of three computer players, as the turn loop plays it: after every move the
// graph shows the mover's new segment. The finished picture is saved as graph_race.png.
TEST_F(Graph, WholeRaceMoveByMove) {
    platform::seed_random(7);
    DEALALL();
    SORTHAND();
    PLCOM[1] = "COM";
    NEWTURN();
    DRAWGRAPH();
    hide_texts();
    int checked = 0;
    while (GAMEEND == 0) {
        ASSERT_TRUE(play_move());
        DRAWGRAPH();
        const QImage img = shot();
        const int y = GRY(PLPOS[NOWPL][NOWTURN]);
        if (y >= 0 && y < img.height()) {
            EXPECT_EQ(at(img, GRX(NOWTURN), y), PLCOLOR[NOWPL]) << NOWPL << " " << NOWTURN;
            ++checked;
        }
        advance_cursor();
    }
    EXPECT_GE(checked, 15);
    // Inside the frame, each player's line is long.
    const QImage plot = shot();
    for (int p = 1; p <= PLMAX; ++p) EXPECT_GT(count(plot, PLCOLOR[p], 101, 180), 100) << p;
    window().lblGRSETUMEI.set_visible(true);
    window().lblGRSETUMEI2.set_visible(true);
    shot().save("graph_race.png");
}

}  // namespace
}  // namespace zorven
