// SPDX-License-Identifier: MIT
// The score window's position and rank lines, character for character, and their rebuilding on
// every repaint.

#include "windows/score.h"

#include "state/game_state.h"
#include "tests/windows/game_fixture.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"

#include <QTest>

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace zorven {
namespace {

std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

class ScoreLines : public testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        GOALP = 100;
        NOWTURN = 3;
    }
};

// One player's position and rank line for the worked positions and names: points and floored
// position, the overshoot mark only past the goal, and the name field cut at 20 and 24 bytes
// (a full-width character that would straddle the cut is left out, one byte short).
TEST_F(ScoreLines, PositionAndRankLines) {
    struct Case {
        std::string name;
        float pos;
        std::string position_line;
        std::string rank_line;
    };
    const std::string full12 = "一二三四五六七八九十壱弐";
    const std::string mixed = "ｱいうえおかきくけこさ";  // 21 bytes
    const Case cases[] = {
        {"あなた", 97.4f, "  PLAYER 1 あなた" + spaces(14) + "   487/ 500（←位置 97/ 100)",
         "  RANK 1 PL. 1あなた" + spaces(18) + " SCORE 487"},
        {"あなた", 103.2f,
         "  PLAYER 1 あなた" + spaces(14) + "   242/ 500（←位置 103/ 100)[位置ｵｰﾊﾞｰ]",
         "  RANK 1 PL. 1あなた" + spaces(18) + " SCORE 242"},
        {"あなた", 100.0f, "  PLAYER 1 あなた" + spaces(14) + "   500/ 500（←位置 100/ 100)",
         "  RANK 1 PL. 1あなた" + spaces(18) + " SCORE 500"},
        {"あなた", -0.5f, "  PLAYER 1 あなた" + spaces(14) + "  -2/ 500（←位置-1/ 100)",
         "  RANK 1 PL. 1あなた" + spaces(18) + " SCORE-2"},
        {full12, 50.0f, "  PLAYER 1 一二三四五六七八九十   250/ 500（←位置 50/ 100)",
         "  RANK 1 PL. 1" + full12 + " SCORE 250"},
        {mixed, 50.0f, "  PLAYER 1 ｱいうえおかきくけこ   250/ 500（←位置 50/ 100)",
         "  RANK 1 PL. 1" + mixed + spaces(3) + " SCORE 250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.pos));
        MAXMEM = 1;
        PLNAME[1] = c.name;
        PLPOS[1][3] = c.pos;
        open_form(frmDISPSC);
        ScoreWindow* w = score_window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->lblICHI[1].caption(), c.position_line);
        EXPECT_EQ(w->lblRANK[1].caption(), c.rank_line);
        close_form(frmDISPSC);
    }
}

// With two players the third lines are empty; ranks are in score order; while the window is
// open each repaint rescores and rewrites its texts, and only its load relabels the OK button.
TEST_F(ScoreLines, TwoPlayersAndRepaint) {
    MAXMEM = 2;
    PLPOS[1][3] = 30;
    PLPOS[2][3] = 60;
    open_form(frmDISPSC);
    ScoreWindow* w = score_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testing::wait_active(w->form));
    EXPECT_EQ(w->lblICHI[1].caption(),
              "  PLAYER 1 あなた" + spaces(14) + "   150/ 500（←位置 30/ 100)");
    EXPECT_EQ(w->lblICHI[2].caption(),
              "  PLAYER 2 そるね" + spaces(14) + "   300/ 500（←位置 60/ 100)");
    EXPECT_EQ(w->lblICHI[3].caption(), "");
    EXPECT_EQ(w->lblRANK[1].caption(), "  RANK 1 PL. 2そるね" + spaces(18) + " SCORE 300");
    EXPECT_EQ(w->lblRANK[2].caption(), "  RANK 2 PL. 1あなた" + spaces(18) + " SCORE 150");
    EXPECT_EQ(w->lblRANK[3].caption(), "");

    PLPOS[1][3] = 100;
    GAMEEND = 1;
    w->form.request_repaint();
    for (int i = 0; i < 50 && w->lblRANK[1].caption().find("PL. 1") == std::string::npos; ++i) {
        QTest::qWait(10);
    }
    EXPECT_EQ(w->form.caption(), "☆☆☆☆☆☆☆☆☆☆☆☆ 結果発表 ☆☆☆☆☆☆☆☆☆☆☆☆");
    EXPECT_EQ(w->lblICHI[1].caption(),
              "  PLAYER 1 あなた" + spaces(14) + "   500/ 500（←位置 100/ 100)");
    EXPECT_EQ(w->lblRANK[1].caption(), "  RANK 1 PL. 1あなた" + spaces(18) + " SCORE 500");
    EXPECT_EQ(w->cmdENDDISPSC.caption(), "ＯＫ");
    EXPECT_TRUE(sounds.empty());
}

}  // namespace
}  // namespace zorven
