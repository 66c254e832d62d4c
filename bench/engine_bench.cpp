// SPDX-License-Identifier: MIT
// Engine benchmarks: a new game, one draw-and-sort of a hand, and a whole race without a window.

#include "engine/cards.h"
#include "engine/new_game.h"
#include "engine/turns.h"
#include "platform/random.h"
#include "state/game_state.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

void BM_NewGame(benchmark::State& state) {
    for (auto _ : state) {
        zorven::NEWGAME();
        benchmark::DoNotOptimize(zorven::CARDV);
    }
}
BENCHMARK(BM_NewGame);

void BM_DrawAndSortHand(benchmark::State& state) {
    zorven::NEWGAME();
    zorven::platform::seed_random(1);
    zorven::NOWPL = 1;
    std::int16_t card = 1;
    for (auto _ : state) {
        zorven::SELCARD = card;
        zorven::DRAWCARD();
        zorven::SORTHAND();
        benchmark::DoNotOptimize(zorven::CARDV);
        card = static_cast<std::int16_t>(card % zorven::CARDMAX + 1);
    }
}
BENCHMARK(BM_DrawAndSortHand);

// One race as the game plays it, minus the windows: a fresh deal and cursor, the game window's
// load (NEWTURN, sort the first hand), then every move with the cursor advance and the next
// player's sort. Kept out of line so that callgrind can count it alone (--toggle-collect).
[[gnu::noinline]] int race_of_computers() {
    using namespace zorven;
    GAMEEND = 0;
    NOWTURN = 1;
    NOWPL = 1;
    DEALALL();
    SORTHAND();
    NEWTURN();
    SORTHAND();
    int moves = 0;
    while (GAMEEND == 0) {
        moves += play_move();
        advance_cursor();
        SORTHAND();
    }
    return moves;
}

void BM_RaceOf3ComputersOver50Turns(benchmark::State& state) {
    using namespace zorven;
    NEWGAME();
    DEFPLAYERS();
    PLCOM = {"", "COM", "COM", "COM"};
    MAXTURN = TURNMAX;
    // ZORVEN_BENCH_NO_AVX2=1 measures the refill a machine without AVX2 takes.
    if (std::getenv("ZORVEN_BENCH_NO_AVX2") != nullptr)
        platform::detail::generator.twist_by_quads(false);
    platform::seed_random(1);
    int moves = 0;
    for (auto _ : state) {
        moves = race_of_computers();
        benchmark::DoNotOptimize(PLSCORE);
        benchmark::DoNotOptimize(RANKPL);
    }
    if (moves != PLMAX * TURNMAX) state.SkipWithError("the race did not play 150 moves");
    state.counters["moves"] = moves;
    state.counters["per_move"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * moves,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaceOf3ComputersOver50Turns);

}  // namespace
