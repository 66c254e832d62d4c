// SPDX-License-Identifier: MIT
// Scoring and ranking: the points of a position, the clamp and the goal of 0, and the ranking's
// tie order, which follows the exchange sort rather than a stable one.

#include "engine/scoring.h"

#include "engine/cards.h"
#include "engine/new_game.h"
#include "state/game_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace zorven {
namespace {

// Points rise to the full score on the goal, halve at once past it, and stay in 16 bits.
TEST(CalcScore, ScoresPositionsAgainstTheGoal) {
    NEWGAME();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::int16_t goal, maxscore;
        float pos;
        std::int16_t want;
    };
    const Case cases[] = {
        {100, 500, 0, 0},
        {100, 500, 50, 250},
        {100, 500, 99.5f, 498},
        {100, 500, 100, 500},
        {100, 500, 101, 248},
        {100, 500, 150, 125},
        {100, 500, 200, 0},
        {100, 500, 250, -125},
        {100, 500, -10, -50},
        {100, 500, 100.001f, 250},
        {10, 500, 10.5f, 238},
        {10, 500, 4.5f, 225},
        {0, 500, 0, 0},
        {0, 500, 7, 0},  // no goal: nothing scores
        {-5, 500, -5, 0},
        {-5, 500, 3, 0},
        {100, 500, 1e6f, -32767},
        {100, 500, -1e7f, -32767},  // held inside 16 bits
        {100, 500, inf, -32767},
        {100, 500, -inf, -32767},
        {100, 500, std::nanf(""), -32767},
        {100, -32768, -100, 32767},
    };
    for (const Case& c : cases) {
        GOALP = c.goal;
        MAXSCORE = c.maxscore;
        EXPECT_EQ(CALCSCORE(c.pos), c.want) << "goal " << c.goal << " pos " << c.pos;
    }
}

// SCOREALL scores the current turn of the players in the game and ranks them: equal scores in
// the order the exchange sort leaves them, distinct ranks, seats and turns outside left alone.
TEST(ScoreAll, RanksPlayersOfTheCurrentTurnInExchangeOrder) {
    NEWGAME();
    GOALP = 100;  // position 20 scores 100, 40 scores 200, 30 scores 150
    struct Case {
        std::int16_t players;
        std::array<float, 3> pos;
        std::array<std::int16_t, 3> ranks;  // 9: left as it was
    };
    const Case cases[] = {
        {3, {20, 20, 40}, {3, 2, 1}},  // a stable sort would give 3, 1, 2
        {3, {40, 40, 20}, {1, 2, 3}},   {3, {20, 40, 40}, {2, 3, 1}}, {3, {30, 30, 30}, {1, 2, 3}},
        {3, {0, 1e6f, 250}, {1, 3, 2}},  // the clamped score still ranks last
        {2, {20, 40, 99}, {2, 1, 9}},   {1, {30, 90, 90}, {1, 9, 9}},
    };
    constexpr std::int16_t turn = 7;
    for (const Case& c : cases) {
        MAXMEM = c.players;
        NOWTURN = turn;
        RANKPL = {9, 9, 9, 9};
        for (int p = 1; p <= PLMAX; ++p) {
            PLPOS[p][turn] = c.pos[p - 1];
            PLSCORE[p][turn] = -1;
            PLSCORE[p][turn - 1] = -2;
            PLSCORE[p][turn + 1] = -3;
        }
        SCOREALL();
        for (int r = 1; r <= PLMAX; ++r) EXPECT_EQ(RANKPL[r], c.ranks[r - 1]) << "rank " << r;
        for (int p = 1; p <= PLMAX; ++p) {
            const std::int16_t want = p <= c.players ? CALCSCORE(c.pos[p - 1]) : -1;
            EXPECT_EQ(PLSCORE[p][turn], want) << "player " << p;
            EXPECT_EQ(PLSCORE[p][turn - 1], -2);
            EXPECT_EQ(PLSCORE[p][turn + 1], -3);
        }
    }
}

// SCOREALL gives every seat CALCSCORE's points of its position whatever changed since the last
// scoring, in any order: the goal, the full score, one seat's position or several, a position
// back to an earlier one, another turn, the goal gone and back. (Points it has worked out before
// are read back only where nothing they depend on has changed.)
TEST(ScoreAll, ScoresWhatChangedSinceTheLastScoring) {
    NEWGAME();
    MAXMEM = 3;
    struct Step {
        const char* what;
        std::int16_t goal, maxscore, turn;
        std::array<float, 3> pos;
    };
    const float nan = std::nanf("");
    const Step steps[] = {
        {"start", 100, 500, 5, {20, 40, 60}},
        {"the same again", 100, 500, 5, {20, 40, 60}},
        {"one seat moved", 100, 500, 5, {20, 55, 60}},
        {"the full score changed", 100, 300, 5, {20, 55, 60}},
        {"the goal changed", 50, 300, 5, {20, 55, 60}},
        {"goal and full score swapped", 300, 50, 5, {20, 55, 60}},
        {"back to the first goal", 100, 500, 5, {20, 55, 60}},
        {"a position back to an earlier one", 100, 500, 5, {20, 40, 60}},
        {"the next turn, nobody moved", 100, 500, 6, {20, 40, 60}},
        {"zero of either sign", 100, 500, 6, {0.0f, -0.0f, 60}},
        {"not a number", 100, 500, 6, {nan, 40, nan}},
        {"no goal", 0, 500, 6, {20, 40, 60}},
        {"the goal back", 100, 500, 6, {20, 40, 60}},
        {"a negative full score", 100, -500, 6, {20, 40, 60}},
    };
    for (const Step& step : steps) {
        GOALP = step.goal;
        MAXSCORE = step.maxscore;
        NOWTURN = step.turn;
        for (int p = 1; p <= PLMAX; ++p) PLPOS[p][step.turn] = step.pos[p - 1];
        SCOREALL();
        for (int p = 1; p <= PLMAX; ++p) {
            EXPECT_EQ(PLSCORE[p][step.turn], CALCSCORE(step.pos[p - 1]))
                << step.what << ", player " << p;
        }
    }
}

// A seat that sat out a scoring under a new goal or full score is scored under the new ones when
// it joins the race again, though its position is the one it had before.
TEST(ScoreAll, ScoresASeatThatSatOutAChangeOfGoalUnderTheNewGoal) {
    NEWGAME();
    NOWTURN = 5;
    for (int p = 1; p <= PLMAX; ++p) PLPOS[p][5] = static_cast<float>(20 * p);
    MAXMEM = 3;
    GOALP = 100;
    MAXSCORE = 500;
    SCOREALL();
    MAXMEM = 1;
    GOALP = 50;
    MAXSCORE = 300;
    SCOREALL();
    MAXMEM = 3;
    SCOREALL();
    for (int p = 1; p <= PLMAX; ++p) {
        EXPECT_EQ(PLSCORE[p][5], CALCSCORE(PLPOS[p][5])) << "player " << p;
    }
}

// RANKING and SCOREALL rank exactly as RANKING's steps through the one exchange sort do, for one
// to three seats, with ties and with the scores at the ends of the 16-bit range (whose negation
// in the descending sort wraps at -32768); ranks of seats beyond the race stay as they were.
TEST(Ranking, LeavesWhatItsStepsLeave) {
    NEWGAME();
    std::mt19937 gen(23);
    const std::int16_t picks[] = {-32768, -32767, -1, 0, 0, 1, 250, 250, 500, 32767};
    constexpr std::int16_t turn = 4;
    for (int round = 0; round < 3000; ++round) {
        MAXMEM = static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, 4)(gen));
        const int n = std::clamp<int>(MAXMEM, 1, PLMAX);
        NOWTURN = turn;
        for (int p = 1; p <= PLMAX; ++p) {
            const bool tie_prone = round % 2 == 0;
            PLSCORE[p][turn] = tie_prone
                                   ? picks[std::uniform_int_distribution<int>(0, 9)(gen)]
                                   : static_cast<std::int16_t>(
                                         std::uniform_int_distribution<int>(-32768, 32767)(gen));
        }
        RANKPL = {9, 9, 9, 9};
        for (int p = 1; p <= n; ++p) {
            SORTV[p] = PLSCORE[p][turn];
            SORTK[p] = static_cast<std::int16_t>(p);
        }
        SORT(static_cast<std::int16_t>(n), -2);
        auto want_ranks = RANKPL;
        for (int r = 1; r <= n; ++r) want_ranks[r] = SORTK[r];
        RANKPL = {9, 9, 9, 9};
        RANKING();
        ASSERT_EQ(RANKPL, want_ranks) << "round " << round;

        // SCOREALL ranks the scores it has just written the same way.
        if (round % 3 == 0) {
            GOALP = 100;
            MAXSCORE = 500;
            for (int p = 1; p <= PLMAX; ++p) {
                PLPOS[p][turn] =
                    static_cast<float>(std::uniform_int_distribution<int>(-5, 25)(gen));
            }
            RANKPL = {9, 9, 9, 9};
            SCOREALL();
            for (int p = 1; p <= n; ++p) {
                SORTV[p] = PLSCORE[p][turn];
                SORTK[p] = static_cast<std::int16_t>(p);
            }
            SORT(static_cast<std::int16_t>(n), -2);
            for (int r = 1; r <= n; ++r) ASSERT_EQ(RANKPL[r], SORTK[r]) << "round " << round;
            for (int r = n + 1; r <= PLMAX; ++r) ASSERT_EQ(RANKPL[r], 9) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace zorven
