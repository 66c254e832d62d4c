// SPDX-License-Identifier: MIT
// NEWGAME leaves a fresh game and DEFPLAYERS the default players and course.

#include "engine/new_game.h"

#include "state/game_state.h"

#include <gtest/gtest.h>

namespace zorven {
namespace {

TEST(NewGame, LeavesAFreshGame) {
    // Stale cursor and end flag go in first, so the checks below fail if NEWGAME leaves any of the
    // three as it was.
    NOWTURN = 7;
    NOWPL = 3;
    GAMEEND = 1;
    NEWGAME();
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(NOWPL, 1);
    EXPECT_EQ(GAMEEND, 0);
    EXPECT_EQ(CARDLV, 1);
    EXPECT_EQ(MAXSCORE, 500);
    EXPECT_EQ(CARDRANGE, 20);
    for (int p = 1; p <= PLMAX; ++p) {
        for (int i = 1; i <= CARDMAX; ++i) {
            EXPECT_EQ(CARDKIND[p][i], "S") << p << "," << i;
            EXPECT_GE(CARDV[p][i], 0);
            EXPECT_LE(CARDV[p][i], 10);
        }
        // Turn 0 is the standing that turn 1 builds on: from speed 0 and position 0, a first card
        // of 9 gives speed 9 and position 4.5.
        EXPECT_EQ(PLSPEED[p][0], 0.0f);
        EXPECT_EQ(PLPOS[p][0], 0.0f);
        EXPECT_EQ(TURNCARD[p][0], 0);
        EXPECT_EQ(PLSCORE[p][0], 0);
    }
    // Only seat 1 must be in order, since SORTHAND sorts just the hand of the seat in NOWPL, which
    // is 1 here.
    for (int i = 1; i < CARDMAX; ++i) EXPECT_LE(CARDV[1][i], CARDV[1][i + 1]);
    EXPECT_EQ(CSGOALP[0], 100);
    EXPECT_EQ(CSMAXTURN[0], 10);
    EXPECT_EQ(CSGOALP[1], 10);
    EXPECT_EQ(CSMAXTURN[1], 2);
}

TEST(NewGame, SetsColoursAndTheOneCharacterLineBreak) {
    NEWGAME();
    // Comparing the whole string also pins its length, so a carriage return before the line feed
    // would fail.
    EXPECT_EQ(NL, std::string(1, '\n'));
    EXPECT_EQ(PLCOLOR[1], 0x000000u);
    EXPECT_EQ(PLCOLOR[2], 0xFF0000u);
    EXPECT_EQ(PLCOLOR[3], 0x00FF00u);
    EXPECT_EQ(COLBLUE, 0x0000FFu);
    EXPECT_EQ(COLCYAN, 0x00FFFFu);
    EXPECT_EQ(COLWHITE, 0xFFFFFFu);
    EXPECT_EQ(COLBLACK, 0x000000u);
    EXPECT_EQ(COLCARDUP, COLBLUE);
    EXPECT_EQ(COLCARDKEEP, COLCYAN);
    EXPECT_EQ(COLCARDDOWN, COLRED);
}

TEST(NewGame, FillsTheStateOtherSubsystemsOwn) {
    NEWGAME();
    // The vertical pair runs downward in value, 180 to 10, while the horizontal pair runs upward.
    EXPECT_EQ(GRX0, 100);
    EXPECT_EQ(GRX100, 400);
    EXPECT_EQ(GRY0, 180);
    EXPECT_EQ(GRY100, 10);
    EXPECT_EQ(PMKEY[1], "PMSUP");
    EXPECT_EQ(PMKEY[16], "PMHELLO");
    EXPECT_EQ(PMKEY[19], "");
    EXPECT_EQ(WAVFKEY[4], "WAVFHELLO");
    EXPECT_EQ(PLMES[2][1], "スピードアップ！");
    EXPECT_EQ(PLMES[3][3], "減速しなきゃ");
    EXPECT_EQ(WAVFNAME[1][1], "TADA.WAV");
    EXPECT_EQ(WAVFNAME[3][3], "CHORD.WAV");
}

TEST(DefPlayers, PutsInTheDefaultPlayersAndCourse) {
    NEWGAME();
    // These two differ from the defaults, so DEFPLAYERS has to overwrite them; the PLSNAME entry
    // must survive instead.
    MAXMEM = 1;
    PLCOM[2] = "MAN";
    PLSNAME[1] = "keep";
    DEFPLAYERS();
    EXPECT_EQ(MAXMEM, 3);
    EXPECT_EQ(PLNAME[1], "あなた");
    EXPECT_EQ(PLNAME[2], "そるね");
    EXPECT_EQ(PLNAME[3], "ゆりえ");
    EXPECT_EQ(PLCOM[1], "MAN");
    EXPECT_EQ(PLCOM[2], "COM");
    EXPECT_EQ(PLCOM[3], "COM");
    EXPECT_EQ(CSNO, 0);
    // Goal and turn limit match entry 0 of CSGOALP and CSMAXTURN, in step with CSNO 0.
    EXPECT_EQ(GOALP, 100);
    EXPECT_EQ(MAXTURN, 10);
    EXPECT_EQ(PLSNAME[1], "keep");
}

}  // namespace
}  // namespace zorven
