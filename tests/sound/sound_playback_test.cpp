// SPDX-License-Identifier: MIT
// Real playback through the sound module, loaded as the game loads it: sounds come out of the
// default PulseAudio sink (its monitor is recorded), the audio libraries load only with the first
// sound or after the first paint (the output then got ready unheard), a new sound cuts off the one
// playing at once, files that cannot play are skipped without holding up the game, and without any
// audio device or without the module nothing plays and the game goes on.

#include "chardata/path_routines.h"
#include "chardata/sound.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/player.h"
#include "state/game_state.h"
#include "tests/sound/sound_support.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

constexpr int REC_RATE = 48000;
constexpr std::size_t WINDOW = REC_RATE / 50;  // 20 ms analysis windows
constexpr double HEARD = 0.05;                 // amplitude of a tone that counts as present

// Set once a test in this process has touched the audio system.
bool audio_used = false;

// Whether the audio libraries are loaded into this process (this test itself does not link them).
bool audio_libraries_loaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libQt6Multimedia.so") != std::string::npos) return true;
    }
    return false;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "sound_tests";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

// Records the default sink's monitor as 16-bit stereo at REC_RATE while the event loop runs.
// Every wait is bounded in time and looks at each sample or window once, so a sound that never
// comes out fails its test within seconds, however long the recording has grown.
class Recorder {
public:
    bool start() {
        if (!parec_.start("parec", {"--latency-msec=20", "-d", "@DEFAULT_MONITOR@",
                                    "--format=s16le", "--rate=48000", "--channels=2"})) {
            return false;
        }
        // The stream runs once the first samples arrive.
        return collect_until([this] { return samples() >= REC_RATE / 5; }, 10.0);
    }
    ~Recorder() { parec_.kill(); }
    // Runs the event loop, gathering samples, until done() holds; false if it does not within
    // the seconds given (a sound comes out in well under a second, even on a loaded machine).
    bool collect_until(const std::function<bool()>& done, double seconds = 5.0) {
        const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
        for (;;) {
            app().processEvents();
            const std::string more = parec_.take();
            bytes_.append(more.data(), static_cast<qsizetype>(more.size()));
            if (done()) return true;
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
    }
    bool record_seconds(double seconds) {
        const std::size_t target = samples() + static_cast<std::size_t>(seconds * REC_RATE);
        return collect_until([&] { return samples() >= target; }, seconds + 5.0);
    }
    // Waits for the first window at or after `from` where pred holds, looking at each window
    // once as it arrives; that window, or nothing if none comes within the seconds given.
    std::optional<std::size_t> wait_for(std::size_t from,
                                        const std::function<bool(std::size_t)>& pred,
                                        double seconds = 5.0) {
        std::size_t w = from;
        const bool found = collect_until(
            [&] {
                for (; w < windows(); ++w) {
                    if (pred(w)) return true;
                }
                return false;
            },
            seconds);
        if (!found) return std::nullopt;
        return w;
    }
    std::size_t samples() const { return static_cast<std::size_t>(bytes_.size()) / 4; }
    // Sample i of channel ch (0 left, 1 right), or of both mixed (-1).
    double at(std::size_t i, int ch = -1) const {
        if (ch < 0) return (at(i, 0) + at(i, 1)) / 2.0;
        const std::size_t b = 4 * i + 2 * static_cast<std::size_t>(ch);
        const auto lo = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(b)]);
        const auto hi = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(b + 1)]);
        return static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
    }
    std::size_t windows() const { return samples() / WINDOW; }
    // Amplitude of the tone at freq in window w (Hann-windowed Goertzel), on a channel or both.
    double tone(std::size_t w, double freq, int ch = -1) const {
        static const std::vector<double> hann = [] {
            std::vector<double> h(WINDOW);
            for (std::size_t i = 0; i < WINDOW; ++i)
                h[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / WINDOW);
            return h;
        }();
        const double k = 2.0 * std::cos(2.0 * std::numbers::pi * freq / REC_RATE);
        double s1 = 0.0, s2 = 0.0, gain = 0.0;
        for (std::size_t i = 0; i < WINDOW; ++i) {
            const double s0 = hann[i] * at(w * WINDOW + i, ch) + k * s1 - s2;
            s2 = s1;
            s1 = s0;
            gain += hann[i];
        }
        return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / gain;
    }
    double peak(std::size_t w) const {
        double p = 0.0;
        for (std::size_t i = 0; i < WINDOW; ++i) p = std::max(p, std::abs(at(w * WINDOW + i)));
        return p;
    }
    // First window at or after `from` where pred holds, or windows() if none.
    std::size_t first(std::size_t from, const std::function<bool(std::size_t)>& pred) const {
        for (std::size_t w = from; w < windows(); ++w) {
            if (pred(w)) return w;
        }
        return windows();
    }

private:
    testing::Child parec_;
    QByteArray bytes_;
};

// Sets a flag at a paint of the object it watches.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(bool& painted) : painted_(painted) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool& painted_;
};

// Each test runs with a fresh directory and the real player behind the wave-playback seam.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        if (!testing::pulse_answers()) GTEST_SKIP() << "no PulseAudio server answers";
        audio_used = true;
        std::string pattern = (fs::temp_directory_path() / "zorven_play_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        qt::install_sound();
        WAVFWARN = 0;
        ASSERT_TRUE(rec_.start()) << "parec records nothing from the default sink's monitor";
    }
    void TearDown() override {
        sound_played_ = true;
        platform::play_wave("");  // stops whatever still plays
        platform::set_sound_backend({});
        platform::set_windows_dir("");
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::string dos(const std::string& name) const {
        return platform::from_native((dir_ / name).string());
    }

    fs::path dir_;
    Recorder rec_;
    static inline bool sound_played_ = false;  // by an earlier case of this process
};

TEST_F(Playback, ADefaultSoundComesOutOfTheSink) {
    platform::set_windows_dir(platform::from_native(ZORVEN_SOUNDS_DIR));
    WAVFINIT();
    const std::size_t before = rec_.windows();
    if (!sound_played_) {
        EXPECT_FALSE(audio_libraries_loaded()) << "the audio libraries loaded before any sound";
    }

    PLAYWAV(PATHJOIN(WAVFDIR[1], WAVFNAME[1][WAVFSUP]));

    const auto loud = [&](std::size_t w) { return rec_.peak(w) > 0.02; };
    ASSERT_TRUE(rec_.wait_for(before, loud).has_value()) << "nothing came out";
    // The module was loaded for it, in the background.
    EXPECT_TRUE(audio_libraries_loaded()) << "a sound played without the sound module";
    ASSERT_TRUE(rec_.record_seconds(1.5));
    double peak = 0.0;
    std::size_t sounding = 0;
    for (std::size_t w = before; w < rec_.windows(); ++w) {
        peak = std::max(peak, rec_.peak(w));
        if (loud(w)) ++sounding;
    }
    // The fanfare peaks at half of full scale and sounds for most of its 0.86 s.
    EXPECT_GT(peak, 0.25);
    EXPECT_GE(sounding * WINDOW, static_cast<std::size_t>(0.6 * REC_RATE));
}

// The streams this process plays into the sink ("pactl list short sink-inputs": one a line).
int sink_inputs() {
    const auto out = testing::run_program("pactl", {"list", "short", "sink-inputs"});
    if (!out) return -1;
    return static_cast<int>(std::count(out->begin(), out->end(), '\n'));
}

// As the game starts: the first paint of a window, and no sound asked for. The module loads in
// the background after it and gets its output ready, with nothing heard; the first sound then
// comes out of that output.
TEST_F(Playback, AfterTheFirstPaintTheOutputGetsReadyUnheard) {
    if (sound_played_) GTEST_SKIP() << "the module is loaded already: run the case alone";
    QWidget window;
    bool painted = false;
    PaintSeen seen(painted);
    window.installEventFilter(&seen);
    window.resize(200, 100);
    window.show();
    EXPECT_FALSE(audio_libraries_loaded()) << "the audio libraries loaded before the first paint";
    const std::size_t before = rec_.windows();
    ASSERT_TRUE(rec_.collect_until([&] { return painted; })) << "the window was never painted";
    ASSERT_TRUE(rec_.collect_until([&] { return audio_libraries_loaded() && sink_inputs() > 0; }))
        << "no output stream was opened after the first paint";
    ASSERT_TRUE(rec_.record_seconds(0.6));  // longer than anything played to get it ready
    double peak = 0.0;
    for (std::size_t w = before; w < rec_.windows(); ++w) peak = std::max(peak, rec_.peak(w));
    EXPECT_LT(peak, 0.002) << "something was heard while the output got ready";

    testing::write_tone(dir_ / "TONE.WAV", 1500.0, 0.4, 0.3);
    const std::size_t asked = rec_.windows();
    PLAYWAV(dos("TONE.WAV"));
    const auto heard = [&](std::size_t w) { return rec_.tone(w, 1500.0) > HEARD; };
    EXPECT_TRUE(rec_.wait_for(asked, heard).has_value()) << "the first sound never came out";
}

// A new sound cuts off the one playing at once: it comes out as soon after it is asked as a sound
// after silence does, not behind what the output still holds of the first, and the first is
// not heard again.
TEST_F(Playback, ANewSoundCutsOffTheOnePlaying) {
    testing::write_tone(dir_ / "LONG.WAV", 440.0, 3.0, 0.3);
    testing::write_tone(dir_ / "SHORT.WAV", 1500.0, 0.4, 0.3);
    const auto a = [&](std::size_t w) { return rec_.tone(w, 440.0) > HEARD; };
    const auto b = [&](std::size_t w) { return rec_.tone(w, 1500.0) > HEARD; };
    // The module loaded and the output run dry, the way to a sound after silence.
    PLAYWAV(dos("SHORT.WAV"));
    ASSERT_TRUE(rec_.wait_for(rec_.windows(), b).has_value()) << "the sound never came out";
    ASSERT_TRUE(rec_.record_seconds(1.0));
    const std::size_t before = rec_.windows();

    PLAYWAV(dos("LONG.WAV"));
    const std::optional<std::size_t> a_on = rec_.wait_for(before, a);
    ASSERT_TRUE(a_on.has_value()) << "the first sound never came out";
    ASSERT_TRUE(rec_.record_seconds(0.3));
    const std::size_t switched = rec_.windows();
    PLAYWAV(dos("SHORT.WAV"));
    const std::optional<std::size_t> b_on = rec_.wait_for(switched, b);
    ASSERT_TRUE(b_on.has_value()) << "the second sound never came out";
    ASSERT_TRUE(rec_.record_seconds(1.5));

    // Both counted from the ask to the first window heard, by the same recording; what the
    // output held of the first sound delays the second by some 100 ms.
    const std::size_t after_silence = *a_on - before, while_playing = *b_on - switched;
    EXPECT_LE(while_playing, after_silence + 2)
        << "the second sound came out " << while_playing * 20 << " ms after it was asked, a "
        << "sound after silence " << after_silence * 20 << " ms: it waited behind the first";
    // Within two windows of the second sound the first one is gone, for good; left playing it
    // would sound for more than two seconds longer.
    const std::size_t a_after = rec_.first(*b_on + 2, a);
    EXPECT_EQ(a_after, rec_.windows())
        << "the first sound still plays " << (a_after - *b_on) * 20 << " ms after the second began";
    // The second sound itself plays out whole (0.4 s).
    std::size_t b_windows = 0;
    for (std::size_t w = *b_on; w < rec_.windows(); ++w) b_windows += b(w) ? 1 : 0;
    EXPECT_GE(b_windows, 15u);
}

TEST_F(Playback, FilesThatCannotPlayAreSkippedAndPlayGoesOn) {
    testing::write_tone(dir_ / "GOOD.WAV", 1500.0, 0.4, 0.3);
    std::ofstream(dir_ / "EMPTY.WAV");
    std::ofstream(dir_ / "TEXT.WAV") << "REM not a sound\r\n";
    {
        // A header that promises a second of sound but ends before the first sample.
        std::ifstream in(dir_ / "GOOD.WAV", std::ios::binary);
        std::string bytes(44, '\0');
        in.read(bytes.data(), 44);
        std::ofstream(dir_ / "CUT.WAV", std::ios::binary) << bytes;
    }
    ASSERT_EQ(mkfifo((dir_ / "FIFO.WAV").c_str(), 0600), 0);
    fs::create_directory(dir_ / "DIR.WAV");
    const std::size_t before = rec_.windows();

    for (const char* name :
         {"EMPTY.WAV", "TEXT.WAV", "CUT.WAV", "FIFO.WAV", "DIR.WAV", "NONE.WAV"}) {
        SCOPED_TRACE(name);
        // The backend itself is asked, past the existence test of PLAYWAV.
        platform::play_wave((dir_ / name).string());
        ASSERT_TRUE(rec_.record_seconds(0.2));
    }
    double peak = 0.0;
    for (std::size_t w = before; w < rec_.windows(); ++w) peak = std::max(peak, rec_.peak(w));
    EXPECT_LT(peak, 0.01) << "something played";

    const std::size_t after = rec_.windows();
    PLAYWAV(dos("GOOD.WAV"));
    const auto good = [&](std::size_t w) { return rec_.tone(w, 1500.0) > HEARD; };
    EXPECT_TRUE(rec_.wait_for(after, good).has_value())
        << "a good sound after the bad ones never came out";
}

// The player reads the sound from the file PLAYWAV opened, never by its name again: a wave moved
// or removed once it is handed on still plays, whichever way it was opened (the name given in
// another letter case, or through a link); and the name alone, with no file open, plays nothing.
TEST_F(Playback, TheFileOpenedOnceIsTheOneHeard) {
    testing::write_tone(dir_ / "real.wav", 1500.0, 0.4, 0.3);
    fs::create_symlink(dir_ / "real.wav", dir_ / "LINK.WAV");
    const struct {
        const char* name;
        const char* gone;  // what is taken away after the open
    } cases[] = {{"real.wav", "real.wav"}, {"REAL.WAV", "real.wav"}, {"LINK.WAV", "LINK.WAV"}};
    const auto heard = [&](std::size_t w) { return rec_.tone(w, 1500.0) > HEARD; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::OpenedFile file = platform::open_for_reading((dir_ / c.name).string());
        ASSERT_GE(file.fd, 0);
        fs::rename(dir_ / c.gone, dir_ / "moved.wav");
        ASSERT_TRUE(rec_.record_seconds(0.5));
        const std::size_t before = rec_.windows();
        platform::play_wave(file.path, file.fd);
        EXPECT_TRUE(rec_.wait_for(before, heard).has_value())
            << "a wave moved away after its open never came out";
        fs::rename(dir_ / "moved.wav", dir_ / c.gone);
    }
    // The same name with no file open: nothing is looked up behind it.
    ASSERT_TRUE(rec_.record_seconds(0.5));
    const std::size_t before = rec_.windows();
    platform::play_wave((dir_ / "real.wav").string(), -1);
    ASSERT_TRUE(rec_.record_seconds(0.8));
    double peak = 0.0;
    for (std::size_t w = before; w < rec_.windows(); ++w) peak = std::max(peak, rec_.peak(w));
    EXPECT_LT(peak, 0.01) << "a sound with no open file played: it was opened again by name";
}

// A sound shorter than the output's buffer, after silence, still comes out (a stream that ran
// dry waits for a buffer's worth before it plays again), and so does the next one.
TEST_F(Playback, ShortSoundsAfterSilenceComeOut) {
    testing::write_tone(dir_ / "CLICK.WAV", 1500.0, 0.04, 0.5);
    testing::write_tone(dir_ / "BEEP.WAV", 440.0, 0.04, 0.5);
    for (const char* name : {"CLICK.WAV", "BEEP.WAV", "CLICK.WAV"}) {
        SCOPED_TRACE(name);
        const double freq = name[0] == 'C' ? 1500.0 : 440.0;
        ASSERT_TRUE(rec_.record_seconds(0.5));  // silence first
        const std::size_t before = rec_.windows();
        PLAYWAV(dos(name));
        const auto heard = [&](std::size_t w) { return rec_.tone(w, freq) > HEARD; };
        EXPECT_TRUE(rec_.wait_for(before, heard).has_value()) << "the short sound never came out";
    }
}

// Each format the recorders of old packs wrote, made by sox here as 1.5 s of 440 Hz on the left
// and 660 Hz on the right (GSM 6.10 is mono: 440 Hz on both), plus two damaged headers: each
// comes out of the sink whole (its length within 2 %), each channel with its own tone, and with
// no gap. (The sink's path drops the last 20 ms or so of any stream, paplay's too, hence sounds
// long enough for that to stay well inside the 2 %.)
TEST_F(Playback, EveryFormatPlaysWholeOnEachChannel) {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
    constexpr double LENGTH = 1.5;
    const auto make = [&](const std::string& name, const std::string& options, int channels) {
        const std::string tones = channels == 2 ? "sine 440 sine 660" : "sine 440";
        const std::string command = "sox -D -n -c " + std::to_string(channels) + " " + options +
                                    " '" + (dir_ / name).string() + "' synth " +
                                    std::to_string(LENGTH) + " " + tones + " vol 0.5";
        return std::system(command.c_str()) == 0;
    };
    // A copy of a file with one little-endian field changed.
    const auto patched = [&](const std::string& from, const std::string& to, const char* chunk,
                             std::size_t offset, std::uint32_t value, int bytes) {
        std::ifstream in(dir_ / from, std::ios::binary);
        std::string b{std::istreambuf_iterator<char>(in), {}};
        const std::size_t at = b.find(chunk);
        if (at == std::string::npos) return false;
        for (int i = 0; i < bytes; ++i)
            b[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        std::ofstream(dir_ / to, std::ios::binary) << b;
        return true;
    };
    struct Case {
        const char* name;
        const char* options;
        int channels;
    };
    const Case made[] = {
        {"U8.WAV", "-r 11025 -e unsigned -b 8", 2},
        {"S16.WAV", "-r 44100 -e signed -b 16", 2},
        {"S24.WAV", "-r 48000 -e signed -b 24", 2},
        {"S32.WAV", "-r 22050 -e signed -b 32", 2},
        {"F32.WAV", "-r 44100 -e floating-point -b 32", 2},
        {"F64.WAV", "-r 22050 -e floating-point -b 64", 2},
        {"IMA.WAV", "-r 22050 -e ima-adpcm", 2},
        {"MSADPCM.WAV", "-r 22050 -e ms-adpcm", 2},
        {"ULAW.WAV", "-r 8000 -e u-law", 2},
        {"ALAW.WAV", "-r 8000 -e a-law", 2},
        {"GSM.WAV", "-r 8000 -e gsm-full-rate", 1},
    };
    std::vector<Case> cases(std::begin(made), std::end(made));
    for (const Case& c : made) ASSERT_TRUE(make(c.name, c.options, c.channels)) << c.name;
    // A recording never finished (a data size of 0), and a block align of mono for stereo.
    ASSERT_TRUE(patched("S16.WAV", "ZERO.WAV", "data", 4, 0, 4));
    ASSERT_TRUE(patched("S16.WAV", "ALIGN.WAV", "fmt ", 20, 2, 2));
    cases.push_back({"ZERO.WAV", "", 2});
    cases.push_back({"ALIGN.WAV", "", 2});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = rec_.samples();
        PLAYWAV(dos(c.name));
        const auto sounding = [&](std::size_t i) { return std::abs(rec_.at(i)) > 0.05; };
        std::size_t next = from;  // each sample looked at once
        const auto started = [&] {
            for (; next < rec_.samples(); ++next) {
                if (sounding(next)) return true;
            }
            return false;
        };
        ASSERT_TRUE(rec_.collect_until(started)) << "nothing came out";
        ASSERT_TRUE(rec_.record_seconds(LENGTH + 0.4));
        std::size_t first = from, last = 0;
        while (!sounding(first)) ++first;
        for (std::size_t i = first; i < rec_.samples(); ++i) {
            if (sounding(i)) last = i;
        }
        EXPECT_NEAR(static_cast<double>(last - first) / REC_RATE, LENGTH, LENGTH * 0.02);
        // Every whole window inside the sound carries each channel's tone and not the other's.
        std::size_t checked = 0, gaps = 0, crossed = 0;
        for (std::size_t w = first / WINDOW + 1; (w + 1) * WINDOW <= last; ++w, ++checked) {
            for (int ch = 0; ch < 2; ++ch) {
                const double own = c.channels == 2 && ch == 1 ? 660.0 : 440.0;
                const double other = own == 440.0 ? 660.0 : 440.0;
                if (rec_.tone(w, own, ch) < 0.3) {
                    if (gaps++ == 0) {
                        ADD_FAILURE() << "channel " << ch << ": a gap at "
                                      << (w * WINDOW - first) * 1000 / REC_RATE << " ms";
                    }
                }
                if (rec_.tone(w, other, ch) > 0.05 && crossed++ == 0) {
                    ADD_FAILURE() << "channel " << ch << " carries the other channel's tone";
                }
            }
        }
        EXPECT_GE(checked, 25u);
    }
}

// Without the module beside the program its sounds play nothing and it goes on to the end.
TEST_F(Playback, WithoutTheModuleNothingPlaysAndPlayGoesOn) {
    // A copy of this program away from the build's lib/zorven runs the case below, which plays
    // sounds there, while the sink is recorded here.
    ASSERT_TRUE(fs::exists(qt::sound_module_path())) << "the module is not where it is looked for";
    fs::create_directory(dir_ / "bin");
    const fs::path copy = dir_ / "bin" / "sound_tests";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    testing::Child child;
    const std::size_t before = rec_.windows();

    ASSERT_TRUE(child.start(copy.string(), {"--gtest_filter=PlaybackWithoutTheModule.*"}, true));
    ASSERT_TRUE(rec_.collect_until([&] { return !child.running(); }, 60.0))
        << "the program without the module never ended";
    child.wait(5000);

    const std::string out = child.take();
    EXPECT_TRUE(child.normal_exit()) << out;
    EXPECT_EQ(child.exit_code(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    double peak = 0.0;
    for (std::size_t w = before; w < rec_.windows(); ++w) peak = std::max(peak, rec_.peak(w));
    EXPECT_LT(peak, 0.01) << "something played";
}

// Plays two default sounds twice the way a game does, with the real player and the missing-file
// message on; returns the messages shown (the files exist, so there should be none).
std::vector<std::string> play_defaults_as_a_game() {
    qt::install_sound();
    WAVFWARN = 1;
    std::vector<std::string> messages;
    platform::set_msgbox_handler([&](const std::string& t) { messages.push_back(t); });
    platform::set_windows_dir(platform::from_native(ZORVEN_SOUNDS_DIR));
    WAVFINIT();

    for (int round = 0; round < 2; ++round) {
        PLAYWAV(PATHJOIN(WAVFDIR[1], WAVFNAME[1][WAVFSUP]));
        PLAYWAV(CHIMEWAVF);
        for (int i = 0; i < 20; ++i) {
            app().processEvents();
            QThread::msleep(10);
        }
    }
    platform::set_msgbox_handler({});
    platform::set_sound_backend({});
    platform::set_windows_dir("");
    WAVFWARN = 0;
    return messages;
}

// Run by Playback.WithoutTheModuleNothingPlaysAndPlayGoesOn, in a copy of this program that has no
// sound module beside it; only such
// a copy registers it (below), so the normal run neither lists nor skips it.
class PlaybackWithoutTheModule : public ::testing::Test {
public:
    void TestBody() override;
};

const bool without_module_registered = [] {
    if (fs::exists(qt::sound_module_path())) return false;
    ::testing::RegisterTest("PlaybackWithoutTheModule", "PlaysNothingAndGoesOn", nullptr, nullptr,
                            __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new PlaybackWithoutTheModule; });
    return true;
}();

void PlaybackWithoutTheModule::TestBody() {
    app();
    EXPECT_TRUE(play_defaults_as_a_game().empty());
    EXPECT_FALSE(audio_libraries_loaded());
}

TEST(PlaybackWithoutAudio, PlaysNothingAndGoesOn) {
    if (audio_used) GTEST_SKIP() << "needs a process of its own: the audio system is running";
    // No server to connect to, so no audio device at all.
    setenv("PULSE_SERVER", "unix:/nonexistent/zorven/pulse", 1);
    app();
    ASSERT_FALSE(testing::pulse_answers()) << "a sound server answers after all";
    EXPECT_TRUE(play_defaults_as_a_game().empty());
    // The module did run and found no device.
    EXPECT_TRUE(audio_libraries_loaded());
}

}  // namespace
}  // namespace zorven

// The program ends the way the game itself does, at once: the game never runs static destructors
// (it leaves with _Exit), and tearing down the audio libraries that the module brought in while
// the process exits is nothing these tests hold.
// Its windows, like the GUI tests', are on the offscreen platform unless the caller names another.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
