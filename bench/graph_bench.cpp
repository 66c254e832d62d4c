// SPDX-License-Identifier: MIT
// Graph benchmarks on the offscreen platform: one repaint of the graph window after a whole race
// of 3 computer players over 50 turns (150 segments, frame, texts, legend), painted as the window
// system asks for it, and grabbed into an image as the GUI tests do.

#include "engine/cards.h"
#include "engine/new_game.h"
#include "engine/turns.h"
#include "platform/random.h"
#include "platform/ui/ui.h"
#include "state/game_state.h"
#include "windows/forms.h"
#include "windows/graph.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace zorven;

// A finished race: every player's line has all 50 segments.
void finished_race() {
    NEWGAME();
    DEFPLAYERS();
    PLCOM = {"", "COM", "COM", "COM"};
    MAXTURN = TURNMAX;
    GOALP = 500;
    platform::seed_random(1);
    DEALALL();
    SORTHAND();
    NEWTURN();
    while (GAMEEND == 0) {
        play_move();
        advance_cursor();
        SORTHAND();
    }
}

// The graph window on the screen, with its paint handler counted.
QWidget* graph_on_screen(int& paints) {
    open_form(frmgraph);
    ui::Form& form = graph_window()->form;
    form.on_paint = [&paints, inner = form.on_paint] {
        ++paints;
        inner();
    };
    QCoreApplication::processEvents();
    return ui::native(form);
}

void BM_GraphRepaintOfAFullRace(benchmark::State& state) {
    finished_race();
    int paints = 0;
    QWidget* w = graph_on_screen(paints);
    paints = 0;
    for (auto _ : state) w->repaint();
    if (paints != state.iterations()) state.SkipWithError("a repaint did not run the handler");
    close_form(frmgraph);
}
BENCHMARK(BM_GraphRepaintOfAFullRace)->Unit(benchmark::kMicrosecond);

// The same window before the first move: texts, legend and frame, no player line.
void BM_GraphRepaintBeforeTheFirstMove(benchmark::State& state) {
    finished_race();
    NOWTURN = 1;
    NOWPL = 0;
    GAMEEND = 0;
    int paints = 0;
    QWidget* w = graph_on_screen(paints);
    paints = 0;
    for (auto _ : state) w->repaint();
    if (paints != state.iterations()) state.SkipWithError("a repaint did not run the handler");
    close_form(frmgraph);
}
BENCHMARK(BM_GraphRepaintBeforeTheFirstMove)->Unit(benchmark::kMicrosecond);

void BM_GraphGrabOfAFullRace(benchmark::State& state) {
    finished_race();
    int paints = 0;
    QWidget* w = graph_on_screen(paints);
    for (auto _ : state) {
        QImage img = w->grab().toImage();
        benchmark::DoNotOptimize(img.constBits());
    }
    close_form(frmgraph);
}
BENCHMARK(BM_GraphGrabOfAFullRace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = (std::filesystem::temp_directory_path() / "zorven-bench-XXXXXX").string();
    const bool own_runtime = ::mkdtemp(runtime.data()) != nullptr;
    if (own_runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (own_runtime) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return 0;
}
