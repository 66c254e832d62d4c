// SPDX-License-Identifier: MIT
// Whole games played through the real windows on the offscreen platform, with real clicks, from
// the title through the settings, the game, the final score and the play-again dialog back to the
// title. Message boxes are confirmed at once by the message-box seam, which also notes when each
// one is shown; sounds go to the wave-playback seam (located and checked as in a real game, not
// played). Usage:
//   play_bench moves N   the default seats (a person, two computers): N clicks on a card, each
//                        timed from the click to the person's move report; median and worst
//   play_bench games N   N games of three computer players; peak and current resident memory
//                        after the first game and after the last, and the heap in use after
//                        the first, the last and game 100 (mallinfo2, which counts glibc's
//                        per-thread cache of freed chunks as in use: scripts/bench runs it with
//                        GLIBC_TUNABLES=glibc.malloc.tcache_count=0 to leave that cache out)
//   play_bench settings N  N opens of the settings window from the title's button, each from the
//                        click until the window has been shown and painted and the event loop is
//                        idle; median and worst, and the first open apart
//   play_bench pack-start N ENTRIES   N starts of a game ("確定してｹﾞｰﾑへ" to idle, the settings
//                        window open for 300 ms before, as a player reads it), every seat's wave
//                        directory a pack of ENTRIES files with the three default waves named in
//                        lower case (the game names them in upper case); median and worst, the
//                        first (the pack not yet read) apart
//   play_bench sound-games N   the same with the real sound module playing every sound (a sound
//                        server needed for real playback; without one it plays silently), and
//                        the heap after game 100 too (both heap figures with the sound
//                        stopped and the audio thread at rest)

#include "bench/settle.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/player.h"
#include "platform/ui/services.h"
#include "platform/ui/ui.h"
#include "state/game_state.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/replay.h"
#include "windows/score.h"
#include "windows/settings.h"
#include "windows/title.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zorven;
using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> first_box;  // the first message box since it was reset
long boxes = 0;

using bench::settle;

// A left click at the middle of the control, delivered through its window as a real one is.
bool click(const ui::Control& control) {
    QWidget* c = ui::native(control);
    if (c == nullptr) return false;
    QWidget* top = c->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      c->mapTo(top, c->rect().center()));
    return true;
}

// Title -> settings (all three seats computers when asked) -> game window.
bool start_game(bool computers_only) {
    TitleWindow* title = title_window();
    if (title == nullptr || !click(title->cmdCSSETUP)) return false;
    settle();
    SettingsWindow* settings = settings_window();
    if (settings == nullptr) return false;
    if (computers_only) settings->cmbPLCOM[0].set_text("COM");
    if (!click(settings->cmdGAMESTART)) return false;
    settle();
    return game_main_window() != nullptr;
}

// Final score -> play-again -> "しちゃう": the title afresh.
bool play_again() {
    ScoreWindow* score = score_window();
    if (score == nullptr || !click(score->cmdENDDISPSC)) return false;
    settle();
    ReplayWindow* replay = replay_window();
    if (replay == nullptr || !click(replay->cmdIKU)) return false;
    settle();
    return title_window() != nullptr;
}

bool game_over() {
    return game_main_window() == nullptr || score_window() != nullptr;
}

// One click on a card and everything it sets off, until the event loop is idle again (the
// computers' moves, the repaints). Kept out of line so that callgrind can count it alone
// (--toggle-collect='*click_to_idle*').
[[gnu::noinline]] void click_to_idle(const ui::Control& card) {
    click(card);
    settle();
}

// A click on the title's settings button to idle: the settings window built, loaded, shown and
// painted (the title closed). Out of line so that callgrind can count it alone
// (--toggle-collect='*settings_open*').
[[gnu::noinline]] bool settings_open() {
    TitleWindow* title = title_window();
    if (title == nullptr || !click(title->cmdCSSETUP)) return false;
    settle();
    return settings_window() != nullptr;
}

int settings(long n) {
    std::vector<double> ms;
    ms.reserve(n);
    double first = 0;
    for (long i = 0; i < n; ++i) {
        const auto start = Clock::now();
        if (!settings_open()) {
            std::fprintf(stderr, "play_bench: the settings window did not open\n");
            return 1;
        }
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (i == 0) first = t;
        ms.push_back(t);
        // Back to the title for the next open, outside the counted part.
        close_form(frmCSSETUP);
        open_form(frmTITLE);
        settle();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("opens %zu first_ms %.3f median_ms %.3f worst_ms %.3f\n", ms.size(), first,
                ms[ms.size() / 2], ms.back());
    return 0;
}

// A pack of the default sounds named in lower case among entries other files, every name as long
// as "chimes.wav"; removed at the end. Left to stand a moment, as a pack unpacked before the game.
class SoundPack {
public:
    explicit SoundPack(long entries) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "zorven-pack-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) return;
        dir_ = templ;
        for (long i = 0; i < entries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%06ld.wav", i);
            std::ofstream(dir_ / name) << "x";
        }
        for (const char* name : {"tada.wav", "ding.wav", "chord.wav", "chimes.wav"})
            std::ofstream(dir_ / name) << "RIFF";
        ::usleep(200'000);
    }
    std::string dos() const { return platform::from_native(dir_.string()); }
    ~SoundPack() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

// Each seat's wave directory set as a character file loaded in the editor sets it.
int pack_start(long n, long entries) {
    const SoundPack pack(entries);
    std::vector<double> ms;
    double first = 0;
    for (long i = 0; i < n; ++i) {
        for (std::int16_t p = 1; p <= PLMAX; ++p) WAVFDIR[p] = pack.dos();
        TitleWindow* title = title_window();
        if (title == nullptr || !click(title->cmdCSSETUP)) return 1;
        settle();
        SettingsWindow* settings = settings_window();
        if (settings == nullptr) return 1;
        for (const auto until = Clock::now() + std::chrono::milliseconds(300);
             Clock::now() < until;)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto start = Clock::now();
        if (!click(settings->cmdGAMESTART)) return 1;
        settle();
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (game_main_window() == nullptr) return 1;
        if (i == 0) first = t;
        ms.push_back(t);
        for (int id = 0; id < form_count; ++id) close_form(static_cast<FormId>(id));
        settle();
        open_form(frmTITLE);
        settle();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("starts %zu first_ms %.3f median_ms %.3f worst_ms %.3f\n", ms.size(), first,
                ms[ms.size() / 2], ms.back());
    return 0;
}

int moves(long n) {
    std::vector<double> ms;     // click to the person's move report
    std::vector<double> whole;  // click to idle: both computers' moves and every repaint too
    ms.reserve(n);
    whole.reserve(n);
    long games = 0;
    while (static_cast<long>(ms.size()) < n) {
        if (!start_game(false)) return 1;
        ++games;
        for (int card = 1; static_cast<long>(ms.size()) < n && !game_over(); card = card % 8 + 1) {
            GameMainWindow* game = game_main_window();
            first_box.reset();
            const auto start = Clock::now();
            click_to_idle(game->lblCARD[card]);
            if (!first_box) {
                std::fprintf(stderr, "play_bench: a click on card %d showed no move report\n",
                             card);
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(*first_box - start).count());
            whole.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (static_cast<long>(ms.size()) < n && !play_again()) return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(whole.begin(), whole.end());
    std::printf(
        "moves %zu games %ld median_ms %.3f worst_ms %.3f click_to_idle_median_ms %.3f "
        "click_to_idle_worst_ms %.3f\n",
        ms.size(), games, ms[ms.size() / 2], ms.back(), whole[whole.size() / 2], whole.back());
    return 0;
}

// Bytes the program holds from malloc (in use, not counting what the allocator keeps free).
double heap_in_use_mb() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// VmHWM (peak) and VmRSS (current) of this process in MB.
std::pair<double, double> memory_mb() {
    std::ifstream status("/proc/self/status");
    double hwm = 0, rss = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024.0;
    }
    return {hwm, rss};
}

bool real_sound = false;  // sound-games: the real sound module plays

// The heap once the sound module's audio thread is at rest: with the real module the sound
// playing is stopped and its thread given a moment, so that the figure does not depend on where
// that thread happens to be (a stream of Qt's holds a buffer of some megabytes from its opening).
double heap_at_rest_mb() {
    if (real_sound) {
        platform::play_wave("");
        for (int i = 0; i < 20; ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return heap_in_use_mb();
}

int games(long n) {
    std::pair<double, double> first{};
    double first_heap = 0, heap_100 = 0;
    for (long g = 1; g <= n; ++g) {
        if (!start_game(true)) return 1;
        const long before = boxes;
        // With every seat a computer, one click plays the whole game.
        click(game_main_window()->lblCARD[1]);
        settle();
        if (!game_over() || boxes == before) {
            std::fprintf(stderr, "play_bench: game %ld did not run to its end\n", g);
            return 1;
        }
        if (!play_again()) return 1;
        if (g == 1) {
            first = memory_mb();
            first_heap = heap_in_use_mb();
        }
        if (g == 100) heap_100 = heap_at_rest_mb();
    }
    const auto last = memory_mb();
    const double last_heap = heap_at_rest_mb();
    std::printf(
        "games %ld boxes %ld first_peak_mb %.1f first_rss_mb %.1f last_peak_mb %.1f "
        "last_rss_mb %.1f first_heap_mb %.2f last_heap_mb %.2f heap_100_mb %.2f\n",
        n, boxes, first.first, first.second, last.first, last.second, first_heap, last_heap,
        heap_100);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    real_sound = argc == 3 && std::strcmp(argv[1], "sound-games") == 0;
    const bool pack = argc == 4 && std::strcmp(argv[1], "pack-start") == 0;
    if ((argc != 3 || (std::strcmp(argv[1], "moves") != 0 && std::strcmp(argv[1], "games") != 0 &&
                       std::strcmp(argv[1], "settings") != 0 && !real_sound)) &&
        !pack) {
        std::fprintf(
            stderr,
            "usage: play_bench moves|games|settings|sound-games N | pack-start N ENTRIES\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = (std::filesystem::temp_directory_path() / "zorven-bench-XXXXXX").string();
    // The real sound module talks to the sound server of the caller's runtime directory.
    const bool own_runtime = !real_sound && ::mkdtemp(runtime.data()) != nullptr;
    if (own_runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int rc = 0;
    {
        int qt_argc = 1;
        char name[] = "play_bench";
        char* qt_argv[] = {name, nullptr};
        QApplication app(qt_argc, qt_argv);
        qt::install_services();
        platform::set_msgbox_handler([](const std::string&) {
            ++boxes;
            if (!first_box) first_box = Clock::now();
        });
        if (real_sound) {
            qt::install_sound();
        } else {
            platform::set_sound_handler([](const std::string&) {});
        }
        platform::set_end_handler([] {});

        open_form(frmTITLE);
        settle();
        const long n = std::atol(argv[2]);
        rc = pack                                    ? pack_start(n, std::atol(argv[3]))
             : argv[1][0] == 'm'                     ? moves(n)
             : std::strcmp(argv[1], "settings") == 0 ? settings(n)
                                                     : games(n);
        for (int id = 0; id < form_count; ++id) close_form(static_cast<FormId>(id));
        settle();
    }
    if (own_runtime) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return rc;
}
