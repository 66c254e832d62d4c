// SPDX-License-Identifier: MIT
// Cards and hands: the exchange sort's exact tie order, sorted hands that keep kind with value,
// names and colours, and the random deal and draw.

#include "engine/cards.h"

#include "engine/new_game.h"
#include "platform/random.h"
#include "state/game_state.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace zorven {
namespace {

struct SortCase {
    std::int16_t mode;
    std::array<std::int16_t, 3> keys, companions, want_keys, want_companions;
};

TEST(Sort, ExchangeOrderDecidesTies) {
    const SortCase cases[] = {
        {-2, {5, 5, 7}, {1, 2, 3}, {7, 5, 5}, {3, 2, 1}},
        {-2, {3, 5, 5}, {1, 2, 3}, {5, 5, 3}, {2, 3, 1}},
        {-2, {100, 100, 200}, {1, 2, 3}, {200, 100, 100}, {3, 2, 1}},
        {-2, {200, 200, 100}, {1, 2, 3}, {200, 200, 100}, {1, 2, 3}},
        {-2, {100, 200, 200}, {1, 2, 3}, {200, 200, 100}, {2, 3, 1}},
        {-2, {4, 4, 4}, {1, 2, 3}, {4, 4, 4}, {1, 2, 3}},
        {2, {5, 5, 3}, {1, 2, 3}, {3, 5, 5}, {3, 2, 1}},
        {2, {5, 3, 3}, {1, 2, 3}, {3, 3, 5}, {2, 3, 1}},
        {1, {3, 1, 2}, {9, 8, 7}, {1, 2, 3}, {9, 8, 7}},  // keys alone
        {-1, {1, 3, 2}, {9, 8, 7}, {3, 2, 1}, {9, 8, 7}},
    };
    for (const SortCase& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SORTV[i + 1] = c.keys[i];
            SORTK[i + 1] = c.companions[i];
        }
        SORT(3, c.mode);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(SORTV[i + 1], c.want_keys[i]) << "mode " << c.mode << " index " << i + 1;
            EXPECT_EQ(SORTK[i + 1], c.want_companions[i])
                << "mode " << c.mode << " index " << i + 1;
        }
    }
}

TEST(SortHand, KeepsEachKindWithItsValue) {
    NEWGAME();
    NOWPL = 2;
    const std::array<const char*, 9> kinds{"", "S", "L", "S", "B", "S", "R", "S", "S"};
    const std::array<std::int16_t, 9> values{0, 5, 0, -3, 0, 0, 0, 0, 19};
    for (int i = 1; i <= 8; ++i) {
        CARDKIND[2][i] = kinds[i];
        CARDV[2][i] = values[i];
    }
    SORTHAND();
    // Values ascend, and every card keeps its own kind.
    const std::array<std::int16_t, 9> want_values{0, -3, 0, 0, 0, 0, 0, 5, 19};
    std::multimap<std::int16_t, std::string> before, after;
    for (int i = 1; i <= 8; ++i) {
        before.emplace(values[i], kinds[i]);
        after.emplace(CARDV[2][i], CARDKIND[2][i]);
        EXPECT_EQ(CARDV[2][i], want_values[i]) << i;
    }
    EXPECT_EQ(before, after);
    EXPECT_EQ(CARDKIND[2][1], "S");
    EXPECT_EQ(CARDKIND[2][8], "S");
}

// A card's kind tells whether it is exactly one letter from a letter it keeps beside its text:
// every way of writing a kind keeps the two together, whatever the text was before. (A letter
// left behind would send a mixed hand past the exchange sort, or play the value of a card that
// is no speed card.)
TEST(CardKind, ItsLetterFollowsEveryWrite) {
    const std::string texts[] = {"", "S", "SL", "L", std::string(1, '\0'), "s", "SS"};
    auto check = [](const CardKind& kind, const std::string& want, const char* how) {
        EXPECT_EQ(kind.text(), want) << how;
        for (char letter : {'S', 'L', 's', '\0'}) {
            EXPECT_EQ(kind.is(letter), want == std::string(1, letter))
                << how << ", text of " << want.size() << " bytes, letter " << int{letter};
        }
    };
    for (const std::string& before : texts) {
        for (const std::string& after : texts) {
            CardKind kind(before);
            check(kind, before, "made");
            kind = after;
            check(kind, after, "assigned a text");
            kind = CardKind(before);
            check(kind, before, "assigned a kind");
            kind = std::string_view(after);
            check(kind, after, "assigned a view");
            kind = kind.text();
            check(kind, after, "assigned its own text");
            const CardKind copy = kind;
            check(copy, after, "copied");
            const CardKind taken = std::move(kind);
            check(taken, after, "moved");
            check(kind, kind.text(), "moved from");
        }
    }
    CARDKIND[1][2] = "S";
    const auto hands = CARDKIND;
    CARDKIND = {};
    check(CARDKIND[1][2], "", "the table cleared");
    CARDKIND = hands;
    check(CARDKIND[1][2], "S", "the table written back");
}

// SORTHAND as its steps read: kind and value packed into one key, the one exchange sort, the
// kind taken back out of the key. A hand already in ascending order is left as it is (the sort
// would exchange nothing).
void sorthand_by_its_steps(int p) {
    if (std::is_sorted(CARDV[p].begin() + 1, CARDV[p].end())) return;
    for (int i = 1; i <= CARDMAX; ++i) {
        SORTV[i] = CARDV[p][i];
        const std::string& k = CARDKIND[p][i];
        SORTK[i] = static_cast<std::int16_t>(
            (k.empty() ? 0 : static_cast<unsigned char>(k[0])) * 100 + 50 + SORTV[i]);
    }
    SORT(CARDMAX, 2);
    for (int i = 1; i <= CARDMAX; ++i) {
        CARDV[p][i] = SORTV[i];
        CARDKIND[p][i] = std::string(1, static_cast<char>(SORTK[i] / 100));
    }
}

// Whatever the hand, SORTHAND leaves exactly what its steps leave: the same values and kinds in
// the same places, the other seats untouched. Hands of speed cards with one card replaced (as
// after a move), shuffled hands, ties, values beyond what the packing keeps apart, and hands that
// mix the kinds, whose equal keys the exchange order alone puts in order.
TEST(SortHand, LeavesWhatItsStepsLeave) {
    NEWGAME();
    std::mt19937 gen(19);
    auto value = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const char* const kinds[] = {"S", "L", "B", "R", "", "SL"};
    struct Shape {
        const char* what;
        int mixed_percent;  // chance of a card of another kind than "S"
        bool one_changed;   // a sorted hand with one card replaced
        int lo, hi;
        bool others_valued;  // cards of other kinds take values too, not only 0
    };
    const Shape shapes[] = {
        {"one card replaced", 0, true, -19, 19, false},
        {"one card replaced, narrow values", 0, true, -2, 2, false},
        {"shuffled", 0, false, -50, 49, false},
        {"shuffled, many ties", 0, false, -1, 1, false},
        {"beyond the packing, one card replaced", 0, true, -80, 80, false},
        {"beyond the packing, shuffled", 0, false, -300, 300, false},
        {"mixed kinds, one card replaced", 30, true, -3, 3, false},
        {"mixed kinds, shuffled", 50, false, -2, 2, false},
        {"mixed kinds with values, shuffled", 40, false, -2, 2, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        auto card = [&](int p, int i) {
            const bool other = value(0, 99) < shape.mixed_percent;
            CARDKIND[p][i] = other ? kinds[value(1, 5)] : "S";
            CARDV[p][i] = static_cast<std::int16_t>(
                other && !shape.others_valued ? 0 : value(shape.lo, shape.hi));
        };
        for (int round = 0; round < 2000; ++round) {
            const std::int16_t p = static_cast<std::int16_t>(value(1, PLMAX));
            for (int i = 1; i <= CARDMAX; ++i) card(p, i);
            if (shape.one_changed) {
                sorthand_by_its_steps(p);
                card(p, value(1, CARDMAX));
            }
            const auto kinds_before = CARDKIND;
            const auto values_before = CARDV;
            sorthand_by_its_steps(p);
            const auto want_kinds = CARDKIND;
            const auto want_values = CARDV;

            CARDKIND = kinds_before;
            CARDV = values_before;
            NOWPL = p;
            SORTHAND();
            ASSERT_EQ(CARDV, want_values) << "round " << round;
            ASSERT_EQ(CARDKIND, want_kinds) << "round " << round;
        }
    }
}

TEST(CardName, NamesAndColoursEveryKind) {
    NEWGAME();
    struct Case {
        const char* kind;
        std::int16_t value;
        const char* name;
        Colour colour;
    };
    const Case cases[] = {
        {"S", 7, "加速 7", 0x0000FF},
        {"S", 0, "加減速0", 0x00FFFF},
        {"S", -7, "減速-7", 0xFF0000},
        {"S", 19, "加速 19", 0x0000FF},
        {"L", 0, "レーザー", 0},
        {"B", 0, "", 0},
        {"R", 0, "", 0},
    };
    for (const Case& c : cases) {
        CARDKIND[1][3] = c.kind;
        CARDV[1][3] = c.value;
        EXPECT_EQ(CARDNAME(1, 3), c.name) << c.kind << c.value;
        EXPECT_EQ(CARDCOLOR(1, 3), c.colour) << c.kind << c.value;
    }
}

TEST(SortHand, ShowsNegativeBeforeNeutralBeforePositive) {
    NEWGAME();
    NOWPL = 1;
    const std::int16_t values[] = {5, 0, 9, -3, 0, 8, 7, 6};
    for (int i = 1; i <= 8; ++i) {
        CARDKIND[1][i] = "S";
        CARDV[1][i] = values[i - 1];
    }
    SORTHAND();
    EXPECT_EQ(CARDNAME(1, 1), "減速-3");
    EXPECT_EQ(CARDCOLOR(1, 1), COLRED);
    EXPECT_EQ(CARDNAME(1, 2), "加減速0");
    EXPECT_EQ(CARDNAME(1, 3), "加減速0");
    EXPECT_EQ(CARDCOLOR(1, 3), COLCYAN);
    EXPECT_EQ(CARDNAME(1, 4), "加速 5");
    EXPECT_EQ(CARDCOLOR(1, 4), COLBLUE);
}

TEST(RandInt, StaysInRangeAndReachesBothEnds) {
    platform::seed_random(7);
    std::array<int, 10> seen{};
    for (int i = 0; i < 20000; ++i) {
        const std::int16_t r = RANDINT(1, 8);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 8);
        ++seen[r];
        const std::int16_t p = PICKCARD(0);
        ASSERT_GE(p, 1);
        ASSERT_LE(p, CARDMAX);
    }
    for (int v = 1; v <= 8; ++v) EXPECT_GT(seen[v], 2000) << v;  // about 2500 each
    EXPECT_EQ(RANDINT(5, 5), 5);
}

TEST(Deal, TruncatesToValuesZeroToNineForEverySeat) {
    NEWGAME();
    platform::seed_random(11);
    std::array<int, 11> seen{};
    for (int round = 0; round < 1000; ++round) {
        DEALALL();
        for (int p = 1; p <= PLMAX; ++p) {
            for (int i = 1; i <= CARDMAX; ++i) {
                ASSERT_EQ(CARDKIND[p][i], "S");
                ASSERT_GE(CARDV[p][i], 0);
                ASSERT_LE(CARDV[p][i], 9);
                ++seen[CARDV[p][i]];
            }
        }
    }
    for (int v = 0; v <= 9; ++v) EXPECT_NEAR(seen[v], 2400, 250) << v;
    EXPECT_EQ(seen[10], 0);
}

TEST(DrawCard, LevelOneDrawsSpeedCardsEvenlyFromMinus19To19) {
    NEWGAME();
    platform::seed_random(3);
    NOWPL = 2;
    SELCARD = 4;
    std::map<int, int> seen;
    const int draws = 400000;
    for (int i = 0; i < draws; ++i) {
        DRAWCARD();
        ASSERT_EQ(CARDKIND[2][4], "S");
        ++seen[CARDV[2][4]];
    }
    EXPECT_EQ(DRAWP[1], 50);
    EXPECT_EQ(DRAWP[2], 100);
    EXPECT_EQ(seen.begin()->first, -19);
    EXPECT_EQ(seen.rbegin()->first, 19);
    // Every value but 0 has one chance in 40; 0 comes from either row, one chance in 20.
    for (const auto& [value, count] : seen) {
        const double expected = value == 0 ? draws / 20.0 : draws / 40.0;
        EXPECT_NEAR(count, expected, expected * 0.06) << value;
    }
    // The other seats' cards are untouched.
    EXPECT_EQ(CARDKIND[1][4], "S");
}

TEST(DrawCard, LevelThreeDrawsLasersAndLeavesOtherLevelsThresholds) {
    NEWGAME();
    platform::seed_random(5);
    NOWPL = 1;
    SELCARD = 1;
    CARDLV = 3;
    std::map<std::string, int> kinds;
    for (int i = 0; i < 10000; ++i) {
        DRAWCARD();
        ++kinds[CARDKIND[1][1]];
    }
    EXPECT_NEAR(kinds["L"], 4000, 300);
    EXPECT_NEAR(kinds["S"], 6000, 300);
    CARDLV = 9;
    DRAWP = {0, 0, 0, 0, 100, 100};
    DRAWCARD();
    EXPECT_EQ(DRAWP[4], 100);
    EXPECT_EQ(CARDKIND[1][1], "B");
}

}  // namespace
}  // namespace zorven
