// SPDX-License-Identifier: MIT
#include "engine/scoring.h"

#include "engine/cards.h"
#include "state/game_state.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace zorven {

namespace {

// CALCSCORE's points of a position against goal g and full score k (g above 0).
std::int16_t points(double p, double g, double k) {
    double s;
    if (p <= g) {
        s = p / g * k;
    } else {
        // k / 2 - (p - g) / g * k / 2, the halving taken first: halving is exact, so the
        // product rounds to the same value.
        const double half = k / 2;
        s = half - (p - g) / g * half;
    }
    s += 0.5;
    // Far from the goal the points leave the 16-bit range. The floor is -32767, not -32768: the
    // descending ranking negates every score, and -32768 has no 16-bit negation, so it would
    // come out first. A position that is not a number scores the floor too. (The bounds are
    // whole numbers, so they are compared before the rounding down.)
    if (!(s >= -32767.0)) return -32767;
    if (!(s < 32768.0)) return 32767;
    // floor(s): the truncation, one less where it rounded a negative value up.
    int whole = static_cast<int>(s);
    if (whole > s) --whole;
    return static_cast<std::int16_t>(whole);
}

// The points last worked out for each seat, found by the bits of its position, all of them under
// one goal and full score: a move changes one seat's position, and a new turn none, so the other
// seats' points are read from here instead of being worked out again. The same inputs give the
// same points, so what is read is what would have been worked out. A new goal or full score
// works out every seat afresh, the seats outside the race too, so that none is left keyed under
// the old ones. (The measure is never 0 with a goal above 0, so the first scoring starts afresh.)
struct PointsMemo {
    std::uint32_t measure = 0;  // goal << 16 | full score
    double goal = 0;
    double full = 0;
    std::array<std::uint32_t, PLMAX + 1> position{};  // the bits of the position scored
    std::array<std::int16_t, PLMAX + 1> points{};
};
PointsMemo memo;

std::int16_t points_afresh(int p, float pos) {
    memo.position[p] = std::bit_cast<std::uint32_t>(pos);
    memo.points[p] = points(pos, memo.goal, memo.full);
    return memo.points[p];
}

// The goal and full score as one key, GOALP being above 0.
std::uint32_t measure_of(std::int16_t goal, std::int16_t full) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(goal)) << 16 |
           static_cast<std::uint16_t>(full);
}

// CALCSCORE's points of seat p at position pos, under the measure of this scoring.
std::int16_t seat_points(int p, float pos) {
    if (memo.position[p] != std::bit_cast<std::uint32_t>(pos)) [[unlikely]]
        return points_afresh(p, pos);
    return memo.points[p];
}

}  // namespace

std::int16_t CALCSCORE(float pos) {
    // A goal of 0 or less leaves nothing to measure against, and dividing by it is undefined:
    // every position scores 0, so the ranking falls back to seat order.
    if (GOALP <= 0) return 0;
    return points(pos, GOALP, MAXSCORE);
}

namespace {

// RANKING's steps, SORT(n, -2) for at most three seats written out (the work area SORTV/SORTK is
// not needed for them): the scores negated as keys, the player numbers as companions; position
// 1 against 2 and 3, then 2 against 3, exchanging when the earlier key is greater. Ties end up in
// the order these exact steps leave them. s2 and s3 are read only for seats in the race.
void rank_seats(std::int16_t n, std::int16_t s1, std::int16_t s2, std::int16_t s3) {
    auto exchange = [](std::int16_t& va, std::int16_t& ka, std::int16_t& vb, std::int16_t& kb) {
        if (va > vb) {
            std::swap(va, vb);
            std::swap(ka, kb);
        }
    };
    std::int16_t v1 = static_cast<std::int16_t>(-s1), k1 = 1;
    if (n == 1) {
        RANKPL[1] = k1;
        return;
    }
    std::int16_t v2 = static_cast<std::int16_t>(-s2), k2 = 2;
    exchange(v1, k1, v2, k2);
    if (n == 3) {
        std::int16_t v3 = static_cast<std::int16_t>(-s3), k3 = 3;
        exchange(v1, k1, v3, k3);
        exchange(v2, k2, v3, k3);
        RANKPL[3] = k3;
    }
    RANKPL[1] = k1;
    RANKPL[2] = k2;
}

// A new goal or full score: every seat worked out afresh under it at the current turn, then the
// scoring again, which reads them back. (A tail call, so SCOREALL sets up no frame for it.)
[[gnu::noinline, gnu::cold]] void score_under_new_measure(std::uint32_t measure) {
    memo.measure = measure;
    memo.goal = GOALP;
    memo.full = MAXSCORE;
    for (int p = 1; p <= PLMAX; ++p) points_afresh(p, PLPOS[p][NOWTURN]);
    SCOREALL();
}
}  // namespace

void SCOREALL() {
    const std::int16_t t = NOWTURN;
    if (!is_play_turn(t)) return;
    // Every player's points at the current turn (CALCSCORE, with the goal and the full score
    // read once).
    const std::int16_t n = seat_count();
    std::int16_t s1 = 0, s2 = 0, s3 = 0;
    if (GOALP > 0) {
        const std::uint32_t measure = measure_of(GOALP, MAXSCORE);
        if (memo.measure != measure) [[unlikely]]
            return score_under_new_measure(measure);
        // Every seat the tables hold, in the race or not, so that the race's seats are tested once
        // below; a seat outside it is only read back, or worked out for the next scoring.
        s1 = seat_points(1, PLPOS[1][t]);
        s2 = seat_points(2, PLPOS[2][t]);
        s3 = seat_points(3, PLPOS[3][t]);
    }
    PLSCORE[1][t] = s1;
    if (n >= 2) PLSCORE[2][t] = s2;
    if (n >= 3) PLSCORE[3][t] = s3;
    // The ranking (RANKING's steps, on the scores just written).
    rank_seats(n, s1, s2, s3);
}

void RANKING() {
    const std::int16_t t = NOWTURN;
    if (!is_play_turn(t)) return;
    const std::int16_t n = seat_count();
    rank_seats(n, PLSCORE[1][t], n >= 2 ? PLSCORE[2][t] : 0, n >= 3 ? PLSCORE[3][t] : 0);
}

}  // namespace zorven
