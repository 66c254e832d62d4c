// SPDX-License-Identifier: MIT
// A character pack naming its waves in upper case, unpacked with lower-case names, heard through
// the real sound module as the game plays it: the greeting at the game start and a computer
// seat's move come out of the default PulseAudio sink (its monitor recorded) at the frequencies
// of the pack's own files. Without a server the case skips.

#include "chardata/chardata.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/player.h"
#include "platform/ui/services.h"
#include "state/game_state.h"
#include "tests/sound/sound_support.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/settings.h"
#include "windows/title.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace zorven {
namespace {

namespace fs = std::filesystem;

constexpr int REC_RATE = 48000;
constexpr std::size_t WINDOW = REC_RATE / 50;  // 20 ms
constexpr double HEARD = 0.05;

// The default sink's monitor as 16-bit mono samples, gathered while the event loop runs.
class Recorder {
public:
    bool start() {
        return parec_.start("parec", {"--latency-msec=20", "-d", "@DEFAULT_MONITOR@",
                                      "--format=s16le", "--rate=48000", "--channels=1"}) &&
               collect_until([this] { return windows() >= 10; }, 10);
    }
    ~Recorder() { parec_.kill(); }
    // Gathers samples until done() holds or the seconds given have passed (a sound comes out in
    // well under a second, even on a loaded machine), so that a sound never heard fails at once.
    bool collect_until(const std::function<bool()>& done, int seconds = 5) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents();
            const std::string more = parec_.take();
            bytes_.append(more.data(), static_cast<qsizetype>(more.size()));
            if (done()) return true;
            QThread::msleep(5);
        }
        return false;
    }
    std::size_t windows() const { return static_cast<std::size_t>(bytes_.size()) / 2 / WINDOW; }
    // Amplitude of the tone at freq in window w (Hann-windowed Goertzel).
    double tone(std::size_t w, double freq) const {
        const double k = 2.0 * std::cos(2.0 * std::numbers::pi * freq / REC_RATE);
        double s1 = 0.0, s2 = 0.0, gain = 0.0;
        for (std::size_t i = 0; i < WINDOW; ++i) {
            const std::size_t at = 2 * (w * WINDOW + i);
            const auto lo = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(at)]);
            const auto hi = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(at + 1)]);
            const double x = static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
            const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / WINDOW);
            const double s0 = h * x + k * s1 - s2;
            s2 = s1;
            s1 = s0;
            gain += h;
        }
        return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / gain;
    }
    // Waits until the tone at freq sounds in a window after from; false if it never does.
    // Each window is looked at once, as it arrives.
    bool hears(std::size_t from, double freq) {
        std::size_t next = from;
        return collect_until([&] {
            for (; next < windows(); ++next) {
                if (tone(next, freq) > HEARD) return true;
            }
            return false;
        });
    }

private:
    testing::Child parec_;
    QByteArray bytes_;
};

std::string dos(const fs::path& p) {
    return platform::from_native(p.string());
}

TEST(PackInLowerCaseHeard, GreetingAndMovePlayTheLowerCaseFiles) {
    if (!testing::pulse_answers()) GTEST_SKIP() << "no PulseAudio server answers";
    std::string dir = (fs::temp_directory_path() / "zorven-pack-sound-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path root = dir;
    // Each of the pack's sounds at a frequency of its own.
    const double hello = 700.0, up = 1100.0, keep = 1500.0, down = 1900.0;
    testing::write_tone(root / "pack" / "hello.wav", hello, 0.6, 0.3);
    testing::write_tone(root / "pack" / "up.wav", up, 0.6, 0.3);
    testing::write_tone(root / "pack" / "keep.wav", keep, 0.6, 0.3);
    testing::write_tone(root / "pack" / "down.wav", down, 0.6, 0.3);
    const std::string chd =
        "NAME=ぱっく\r\nPMHELLO=こんにちは\r\nWAVFSUP=UP.WAV\r\n"
        "WAVFSKEEP=KEEP.WAV\r\nWAVFSDOWN=DOWN.WAV\r\nWAVFHELLO=HELLO.WAV\r\n";
    std::ofstream(root / "pack" / "sorune.chd", std::ios::binary)
        << platform::utf8_to_cp932(chd).value();
    fs::create_directories(root / "prog");
    platform::set_app_dir(dos(root / "prog"));

    Recorder rec;
    ASSERT_TRUE(rec.start()) << "parec records nothing from the default sink's monitor";
    qt::install_sound();

    // The title and the settings; seat 2 takes the pack, named in upper case; two players, so
    // that seat 2's move is the last sound of a click.
    testing::close_all_forms();
    ASSERT_NO_FATAL_FAILURE(testing::open_settings_from_title());
    for (std::int16_t p = 1; p <= PLMAX; ++p) PLMES[p][PMHELLO].clear();
    CHDFNAME[2] = dos(root / "PACK" / "SORUNE.CHD");
    READCHD(2);
    ASSERT_EQ(PLNAME[2], "ぱっく");
    testing::retype(settings_window()->txtMAXMEM, "2");

    std::size_t from = rec.windows();
    testing::click(settings_window()->cmdGAMESTART);
    testing::settle();
    EXPECT_TRUE(rec.hears(from, hello)) << "the greeting never came out";

    GameMainWindow* game = game_main_window();
    ASSERT_NE(game, nullptr);
    from = rec.windows();
    testing::click(game->lblCARD[1]);
    testing::settle();
    const double move = TURNCARD[2][1] > 0 ? up : TURNCARD[2][1] == 0 ? keep : down;
    EXPECT_TRUE(rec.hears(from, move)) << "seat 2's move never came out";

    testing::close_all_forms();
    platform::play_wave("");
    platform::set_sound_backend({});
    platform::set_app_dir("");
    CHDFNAME[2].clear();
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace zorven

// The GUI tests' main, but in the runtime directory it is given: the PulseAudio server of the
// test run is found there.
int main(int argc, char** argv) {
    return zorven::testing::run_gui_tests(argc, argv, false);
}
