// SPDX-License-Identifier: MIT
// Moves and the move cursor: speeds and positions of played cards, whole races without a window
// in seat order until the game ends, and routines that stay inside the tables whatever the cursor.

#include "engine/turns.h"

#include "engine/cards.h"
#include "engine/new_game.h"
#include "engine/scoring.h"
#include "platform/random.h"
#include "state/game_state.h"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

void clear_turn_tables() {
    TURNCARD = {};
    PLSPEED = {};
    PLPOS = {};
    PLSCORE = {};
}

// A seeded race set up as the game starts one: the settings, the deal, and then what the main
// game window's load does (start turn 1, sort the first mover's hand).
void start_race(std::int16_t maxmem, std::int16_t maxturn, std::int16_t goal,
                const std::array<const char*, 4>& kinds, std::uint32_t seed) {
    MAXMEM = maxmem;
    MAXTURN = maxturn;
    GOALP = goal;
    for (int p = 1; p <= PLMAX; ++p) PLCOM[p] = kinds[p];
    platform::seed_random(seed);
    DEALALL();
    SORTHAND();
    NEWTURN();
    SORTHAND();
}

// Each played value changes the speed by itself and the position by the mean of old and new speed.
TEST(Move, AddsTheValueToSpeedAndTheMeanSpeedToPosition) {
    struct Case {
        std::vector<std::int16_t> values;
        std::vector<float> speeds, positions;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{9, -3}, {9, 6}, {4.5f, 12}, {"加速 9", "減速-3"}},
        {{5, 0, 0}, {5, 5, 5}, {2.5f, 7.5f, 12.5f}, {"加速 5", "加減速0", "加減速0"}},
        {{-4, -6, 19}, {-4, -10, 9}, {-2, -9, -9.5f}, {"減速-4", "減速-6", "加速 19"}},
    };
    for (const Case& c : cases) {
        NEWGAME();
        clear_turn_tables();
        MAXMEM = 1;
        MAXTURN = static_cast<std::int16_t>(c.values.size());
        GOALP = 100;
        PLCOM[1] = "MAN";
        NEWTURN();
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            const auto t = static_cast<std::int16_t>(k + 1);
            ASSERT_EQ(NOWTURN, t);
            SELCARD = 3;
            CARDKIND[1][3] = "S";
            CARDV[1][3] = c.values[k];
            std::string name;
            ASSERT_TRUE(play_move(&name));
            EXPECT_EQ(name, c.names[k]);
            EXPECT_EQ(TURNCARD[1][t], c.values[k]);
            EXPECT_EQ(PLSPEED[1][t], c.speeds[k]) << "move " << k + 1;
            EXPECT_EQ(PLPOS[1][t], c.positions[k]) << "move " << k + 1;
            EXPECT_EQ(PLSCORE[1][t], CALCSCORE(c.positions[k]));
            EXPECT_EQ(advance_cursor(), k + 1 == c.values.size());
        }
    }
}

struct Card {
    std::string kind;
    std::int16_t value;
    bool operator<(const Card& o) const {
        return value != o.value ? value < o.value : kind < o.kind;
    }
    bool operator==(const Card& o) const = default;
};

std::vector<Card> hand_of(std::int16_t p) {
    std::vector<Card> hand;
    for (int i = 1; i <= CARDMAX; ++i) hand.push_back({CARDKIND[p][i], CARDV[p][i]});
    return hand;
}

// A whole race runs every seat in order in every turn, carries standings into each new turn,
// scores everybody after every change, and ends on the last turn with player 1 and GAMEEND 1;
// MAXMEM and MAXTURN beyond the tables are held to 3 seats and 50 turns, below them to 1.
TEST(Race, PlaysEverySeatInOrderUntilTheLastTurnEnds) {
    struct Case {
        std::uint32_t seed;
        std::int16_t maxmem, maxturn, goal;
        std::array<const char*, 4> kinds;
        int seats, turns;  // what the race must really run
    };
    const Case cases[] = {
        {1, 3, 2, 10, {"", "MAN", "COM", "COM"}, 3, 2},   // course 1: exactly 6 moves
        {2, 1, 5, 100, {"", "COM", "MAN", "MAN"}, 1, 5},  // one player: every move ends a turn
        {3, 2, 4, 100, {"", "COM", "MAN", "COM"}, 2, 4},
        {4, 5, 60, 100, {"", "COM", "COM", "COM"}, 3, 50},
        {5, 0, 0, 100, {"", "MAN", "COM", "COM"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        NEWGAME();
        clear_turn_tables();
        start_race(c.maxmem, c.maxturn, c.goal, c.kinds, c.seed);

        std::array<double, PLMAX + 1> speed{}, pos{};
        auto expect_standings = [&](int t) {
            for (int q = 1; q <= c.seats; ++q) {
                ASSERT_EQ(PLSPEED[q][t], speed[q]) << "player " << q << " turn " << t;
                ASSERT_EQ(PLPOS[q][t], pos[q]) << "player " << q << " turn " << t;
                ASSERT_EQ(PLSCORE[q][t], CALCSCORE(static_cast<float>(pos[q])));
            }
            std::array<bool, PLMAX + 1> seen{};
            for (int r = 1; r <= c.seats; ++r) {
                const std::int16_t q = RANKPL[r];
                ASSERT_TRUE(q >= 1 && q <= c.seats && !seen[q]) << "rank " << r;
                seen[q] = true;
                if (r > 1) {
                    ASSERT_GE(PLSCORE[RANKPL[r - 1]][t], PLSCORE[q][t]);
                }
            }
        };

        const int moves = c.seats * c.turns;
        for (int k = 0; k < moves; ++k) {
            const auto p = static_cast<std::int16_t>(k % c.seats + 1);
            const int t = k / c.seats + 1;
            ASSERT_EQ(NOWPL, p) << "move " << k + 1;
            ASSERT_EQ(NOWTURN, t) << "move " << k + 1;
            ASSERT_EQ(GAMEEND, 0);
            const std::vector<Card> before = hand_of(p);
            ASSERT_TRUE(std::is_sorted(before.begin(), before.end()));
            std::array<std::string, CARDMAX + 1> names;
            for (int i = 1; i <= CARDMAX; ++i) names[i] = CARDNAME(p, static_cast<std::int16_t>(i));
            SELCARD = static_cast<std::int16_t>(k % CARDMAX + 1);  // a person's click
            const std::int16_t clicked = SELCARD;

            std::string name;
            ASSERT_TRUE(play_move(&name));
            if (PLCOM[p] != "COM") {
                ASSERT_EQ(SELCARD, clicked);
            }
            ASSERT_TRUE(is_card(SELCARD));
            const Card played = before[SELCARD - 1];
            EXPECT_EQ(name, names[SELCARD]);
            ASSERT_EQ(TURNCARD[p][t], played.value);
            const double old_speed = speed[p];
            speed[p] += played.value;
            pos[p] += (speed[p] + old_speed) / 2;
            expect_standings(t);

            // The played card gave way to one drawn card, and the hand is in order again.
            std::vector<Card> after = hand_of(p);
            ASSERT_TRUE(std::is_sorted(after.begin(), after.end()));
            std::vector<Card> kept = before, drawn;
            kept.erase(kept.begin() + (SELCARD - 1));
            std::set_difference(after.begin(), after.end(), kept.begin(), kept.end(),
                                std::back_inserter(drawn));
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0].kind, "S");
            EXPECT_TRUE(drawn[0].value >= -19 && drawn[0].value <= 19);

            const bool ended = advance_cursor();
            ASSERT_EQ(ended, k + 1 == moves) << "move " << k + 1;
            SORTHAND();
            if (!ended && NOWPL == 1) expect_standings(NOWTURN);  // carried into the new turn
        }
        EXPECT_EQ(NOWTURN, c.turns);
        EXPECT_EQ(NOWPL, 1);
        EXPECT_EQ(GAMEEND, 1);
        expect_standings(c.turns);

        // No further move is accepted, and seats beyond the game and turn 0 were never written.
        const auto speeds = PLSPEED;
        EXPECT_FALSE(play_move());
        EXPECT_EQ(PLSPEED, speeds);
        for (int q = 1; q <= PLMAX; ++q) {
            for (int t = 0; t <= TURNMAX; ++t) {
                const bool written = q <= c.seats && t >= 1 && t <= c.turns;
                if (!written) {
                    ASSERT_EQ(PLSPEED[q][t], 0.0f) << q << "," << t;
                    ASSERT_EQ(PLPOS[q][t], 0.0f) << q << "," << t;
                    ASSERT_EQ(TURNCARD[q][t], 0) << q << "," << t;
                    ASSERT_EQ(PLSCORE[q][t], 0) << q << "," << t;
                }
            }
        }
    }
}

// FNV-1a over the bytes of a table, a string or a value.
struct Fingerprint {
    std::uint64_t h = 14695981039346656037ull;
    void bytes(const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
};

// The whole state a move leaves: the turn tables, the hands, the ranking and the cursor. (The
// sort's work area SORTV/SORTK is scratch, which nothing reads but the sort itself.)
void fold_state(Fingerprint& f) {
    f.add(TURNCARD);
    f.add(PLSPEED);
    f.add(PLPOS);
    f.add(PLSCORE);
    for (const auto& seat : CARDKIND) {
        for (const std::string& kind : seat) f.add(kind);
    }
    f.add(CARDV);
    f.add(RANKPL);
    f.add(std::array<std::int16_t, 4>{NOWPL, NOWTURN, SELCARD, GAMEEND});
}

// Seeded races give exactly the results they gave when they were recorded: the state after every
// move folded into one fingerprint, and the final standings in the open. Any change to a rule, a
// sort's tie order or the random draws shows here.
TEST(Race, SeededRacesKeepTheirRecordedResults) {
    struct Case {
        std::uint32_t seed;
        std::int16_t maxmem, maxturn, goal;
        std::array<const char*, 4> kinds;
        std::uint64_t fingerprint;
        std::array<float, 3> pos;  // at the last turn
        std::array<std::int16_t, 3> ranks;
    };
    const Case cases[] = {
        {1,
         3,
         50,
         500,
         {"", "COM", "COM", "COM"},
         0x8fc313c2047fb48bull,
         {-349.5f, 394, 5203},
         {2, 1, 3}},
        {7,
         3,
         10,
         100,
         {"", "MAN", "COM", "COM"},
         0xc5707a3157e40052ull,
         {237, 209, 195.5f},
         {3, 2, 1}},
        {5, 1, 50, 100, {"", "COM", "COM", "COM"}, 0x03210dcc27350d98ull, {2472, 0, 0}, {1, 0, 0}},
        {12,
         2,
         20,
         100,
         {"", "COM", "MAN", "COM"},
         0x5d98711a4a517f73ull,
         {1055.5f, 909.5f, 0},
         {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        NEWGAME();
        clear_turn_tables();
        // Element 0 of the tables is folded too: nothing left by another test may count.
        CARDKIND = {};
        CARDV = {};
        SORTV = {};
        SORTK = {};
        RANKPL = {};
        SELCARD = 0;
        start_race(c.maxmem, c.maxturn, c.goal, c.kinds, c.seed);
        Fingerprint f;
        fold_state(f);
        int k = 0;
        while (GAMEEND == 0) {
            SELCARD = static_cast<std::int16_t>(k++ % CARDMAX + 1);  // a person's click
            ASSERT_TRUE(play_move());
            fold_state(f);
            advance_cursor();
            SORTHAND();
            fold_state(f);
        }
        ASSERT_EQ(k, c.maxmem * c.maxturn);
        EXPECT_EQ(f.h, c.fingerprint);
        for (int p = 1; p <= PLMAX; ++p) {
            EXPECT_EQ(PLPOS[p][c.maxturn], c.pos[p - 1]) << "player " << p;
            EXPECT_EQ(RANKPL[p], c.ranks[p - 1]) << "rank " << p;
        }
    }
}

struct Snapshot {
    PerTurn<std::int16_t> turncard, score;
    PerTurn<float> speed, pos;
    decltype(CARDKIND) kinds;
    decltype(CARDV) values;
    decltype(RANKPL) ranks;
    decltype(SORTV) sortv, sortk;
    std::array<std::int16_t, 4> cursor;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    return {TURNCARD, PLSCORE, PLSPEED, PLPOS, CARDKIND,
            CARDV,    RANKPL,  SORTV,   SORTK, {NOWPL, NOWTURN, SELCARD, GAMEEND}};
}

// With the cursor or card outside the tables, or after the end, the routines change nothing.
TEST(Bounds, RoutinesLeaveTheStateAloneOutsideTheTables) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<void()> run;
    };
    auto move = [] { EXPECT_FALSE(play_move()); };
    const Case cases[] = {
        {"a move by seat 0", [] { NOWPL = 0; }, move},
        {"a move by seat 4", [] { NOWPL = 4; }, move},
        {"a move in turn 0", [] { NOWTURN = 0; }, move},
        {"a move in turn 51", [] { NOWTURN = 51; }, move},
        {"a person plays card 0", [] { SELCARD = 0; }, move},
        {"a person plays card 9", [] { SELCARD = 9; }, move},
        {"a move after the end", [] { GAMEEND = 1; }, move},
        {"RESOLVE by seat 4", [] { NOWPL = 4; }, RESOLVE},
        {"RESOLVE in turn 0", [] { NOWTURN = 0; }, RESOLVE},
        {"RESOLVE in turn 51", [] { NOWTURN = 51; }, RESOLVE},
        {"taking card 9", [] { SELCARD = 9; }, take_played_value},
        {"taking in turn 51", [] { NOWTURN = 51; }, take_played_value},
        {"NEWTURN in turn 0", [] { NOWTURN = 0; }, NEWTURN},
        {"NEWTURN in turn 51", [] { NOWTURN = 51; }, NEWTURN},
        {"SCOREALL in turn -1", [] { NOWTURN = -1; }, SCOREALL},
        {"SCOREALL in turn 51",
         [] {
             NOWTURN = 51;
             MAXMEM = 9;
         },
         SCOREALL},
        {"DRAWCARD into card 9", [] { SELCARD = 9; }, DRAWCARD},
        {"DRAWCARD by seat 4", [] { NOWPL = 4; }, DRAWCARD},
        {"SORTHAND of seat 0", [] { NOWPL = 0; }, SORTHAND},
        {"SORTHAND of seat 4", [] { NOWPL = 4; }, SORTHAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NEWGAME();
        MAXMEM = 3;
        MAXTURN = 10;
        GOALP = 100;
        PLCOM = {"", "MAN", "MAN", "MAN"};
        // Every entry distinct and non-zero, turn 0 too, so a stray write shows.
        for (int p = 0; p <= PLMAX; ++p) {
            for (int t = 0; t <= TURNMAX; ++t) {
                TURNCARD[p][t] = static_cast<std::int16_t>(p * 100 + t + 1);
                PLSPEED[p][t] = static_cast<float>(p * 1000 + t) + 0.25f;
                PLPOS[p][t] = static_cast<float>(p * 2000 + t) + 0.5f;
                PLSCORE[p][t] = static_cast<std::int16_t>(p * 300 + t + 7);
            }
            for (int i = 0; i <= CARDMAX; ++i) {
                CARDKIND[p][i] = "S";
                CARDV[p][i] = static_cast<std::int16_t>(9 - i);
            }
        }
        for (int i = 0; i <= 10; ++i) SORTV[i] = SORTK[i] = static_cast<std::int16_t>(i * 3 + 1);
        RANKPL = {5, 6, 7, 8};
        NOWPL = 1;
        NOWTURN = 2;
        SELCARD = 3;
        GAMEEND = 0;
        c.set();
        const Snapshot before = snapshot();
        c.run();
        EXPECT_TRUE(snapshot() == before);
    }
    for (const auto& [p, i] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 9}, {-1, 3}}) {
        EXPECT_EQ(CARDNAME(static_cast<std::int16_t>(p), static_cast<std::int16_t>(i)), "");
        EXPECT_EQ(CARDCOLOR(static_cast<std::int16_t>(p), static_cast<std::int16_t>(i)), 0u);
    }
    // The program never writes turn 0; give it back its zeros, so that no later test starts from
    // a state the program cannot reach.
    clear_turn_tables();
}

}  // namespace
}  // namespace zorven
