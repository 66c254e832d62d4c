// Engine benchmarks: a new game, and one draw-and-sort of a hand.

#include <benchmark/benchmark.h>

#include "engine/cards.h"
#include "engine/game_state.h"
#include "engine/new_game.h"
#include "platform/random.h"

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

}  // namespace
