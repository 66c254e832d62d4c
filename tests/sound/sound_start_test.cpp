// SPDX-License-Identifier: MIT
// What the sink renders of each sound, sample for sample, through the real sound module: every
// sound heard whole and in the order asked for (a sound asked for while one plays cuts it off),
// the start of a sound after a finished sound of the same format free of the earlier one's last
// samples whatever the rate, and a wave whose data size is 0 (a recorder that crashed) followed
// by a LIST chunk played without the chunk's bytes as noise. Each case starts a PulseAudio server
// of its own whose only sink is a pipe sink paced by the clock (44.1 kHz, so that the other rates
// go through the server's resampler), and reads every sample it renders from its FIFO; a null
// sink's monitor would drop the first milliseconds of a new stream.

#include "platform/services.h"
#include "platform/sound/player.h"
#include "tests/sound/sound_support.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <numbers>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int SINK_RATE = 44100;

QApplication& app() {
    static int argc = 1;
    static char name[] = "sound_start_tests";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

// A wave file of 16-bit mono samples (full scale 1), with the data size given (a crashed
// recorder leaves 0) and any bytes after the data chunk.
void write_wave(const fs::path& path, int rate, const std::vector<double>& samples,
                bool size_known = true, const std::string& after = "") {
    std::string data;
    const auto put = [](std::string& b, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (double v : samples) {
        put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    std::string b = "RIFF";
    put(b, static_cast<std::uint32_t>(36 + data.size() + after.size()), 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, 1, 2);
    put(b, static_cast<std::uint32_t>(rate), 4);
    put(b, static_cast<std::uint32_t>(rate * 2), 4);
    put(b, 2, 2);
    put(b, 16, 2);
    b += "data";
    put(b, size_known ? static_cast<std::uint32_t>(data.size()) : 0, 4);
    std::ofstream(path, std::ios::binary) << b << data << after;
}

// A sine of the length and amplitude at the rate, with 10 ms fades at both ends.
std::vector<double> tone(int rate, double freq, double seconds, double amplitude) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01});
        s[i] = amplitude * fade * std::sin(2.0 * std::numbers::pi * freq * t);
    }
    return s;
}

// A private PulseAudio server whose only sink is a pipe sink, and every sample that sink renders
// (the first of its 8 channels of 32-bit float: each of the sink's writes, 4096 bytes, is then
// 2.9 ms), read from its FIFO in a thread of its own.
class PipeSink {
public:
    // Starts the server in `dir` and points this process's sound clients at it; false, with
    // why(), when it does not come up or its FIFO gives nothing.
    bool start(const fs::path& dir) {
        const fs::path runtime = dir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::ofstream(dir / "client.conf") << "autospawn = no\n";
        fifo_ = dir / "sink.fifo";
        const std::string socket = (dir / "native").string();
        // It leaves by itself a few seconds after its last client, should this program die.
        if (!server_.start(
                "pulseaudio",
                {"-n", "--daemonize=no", "--exit-idle-time=5", "--use-pid-file=no",
                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                 "--load=module-pipe-sink file=" + fifo_.string() +
                     " sink_name=rec format=float32le rate=" + std::to_string(SINK_RATE) +
                     " channels=8 use_system_clock_for_timing=yes"},
                true, {"HOME=" + dir.string(), "XDG_RUNTIME_DIR=" + runtime.string()})) {
            return fail("pulseaudio did not start");
        }
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", (dir / "client.conf").c_str(), 1);
        bool up = false;
        for (int i = 0; i < 100 && !up && server_.running(); ++i) {
            up = testing::run_program("pactl", {"info"}, 5000).has_value();
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!up) return fail("the server never answered: " + server_.take());
        fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return fail("no FIFO at " + fifo_.string());
        // Room for a second of the sink's writes, should this program be slow to read them: a
        // write that does not fit is dropped by the sink.
        ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
        thread_ = std::thread([this] { run(); });
        // The backlog the sink left in the FIFO, then some of its steady writes.
        if (!wait_for(SINK_RATE / 2)) return fail("the sink's FIFO gives nothing");
        return true;
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        server_.terminate();
    }
    ~PipeSink() { stop(); }
    const std::string& why() const { return why_; }

    std::size_t samples() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // Waits (bounded) until `n` more samples have come.
    bool wait_for(std::size_t n) {
        const std::size_t target = samples() + n;
        const auto until = Clock::now() + std::chrono::seconds(10) +
                           std::chrono::milliseconds(n * 1000 / SINK_RATE);
        while (samples() < target) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool wait_seconds(double seconds) {
        return wait_for(static_cast<std::size_t>(seconds * SINK_RATE));
    }
    std::vector<double> take() {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    bool fail(const std::string& why) {
        why_ = why;
        return false;
    }
    void run() {
        std::vector<char> bytes(64 * 1024);
        std::size_t kept = 0;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd_, bytes.data() + kept, bytes.size() - kept);
            if (n <= 0) continue;
            const std::size_t have = kept + static_cast<std::size_t>(n);
            std::lock_guard lock(mutex_);
            constexpr std::size_t FRAME = 8 * sizeof(float);
            for (std::size_t at = 0; at + FRAME <= have; at += FRAME) {
                float first;
                std::memcpy(&first, bytes.data() + at, sizeof first);
                samples_.push_back(first);
            }
            kept = have % FRAME;
            std::memmove(bytes.data(), bytes.data() + have - kept, kept);
        }
    }
    testing::Child server_;
    fs::path fifo_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<double> samples_;
    std::string why_;
};

// The amplitude of a tone at freq in the samples [from, from + n) (Hann-windowed Goertzel).
double tone_in(const std::vector<double>& s, std::size_t from, std::size_t n, double freq) {
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * freq / SINK_RATE);
    double s1 = 0.0, s2 = 0.0, gain = 0.0;
    for (std::size_t i = 0; i < n && from + i < s.size(); ++i) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        const double s0 = h * s[from + i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        gain += h;
    }
    return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / gain;
}

// The first sample at or after `from` (before `to`) louder than `level`, or `to`.
std::size_t first_loud(const std::vector<double>& s, std::size_t from, std::size_t to,
                       double level) {
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) {
        if (std::abs(s[i]) > level) return i;
    }
    return to;
}

// The last sample before `to` (at or after `from`) louder than `level`, or `from`.
std::size_t last_loud(const std::vector<double>& s, std::size_t from, std::size_t to,
                      double level) {
    for (std::size_t i = std::min(to, s.size()); i > from; --i) {
        if (std::abs(s[i - 1]) > level) return i - 1;
    }
    return from;
}

double loudest(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double m = 0.0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) m = std::max(m, std::abs(s[i]));
    return m;
}

double ms(std::size_t samples) {
    return 1000.0 * static_cast<double>(samples) / SINK_RATE;
}

// The server is started once for the program (the sound module, once loaded, keeps its
// connection) and stopped after the last case.
class SoundAtTheSink : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        std::string pattern = (fs::temp_directory_path() / "zorven_sink_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        server_dir_ = pattern;
        sink_ = new PipeSink;
        up_ = sink_->start(server_dir_);
    }
    static void TearDownTestSuite() {
        platform::play_wave("");
        platform::set_sound_backend({});
        if (sink_ != nullptr) sink_->stop();
        std::error_code ec;
        if (!server_dir_.empty()) fs::remove_all(server_dir_, ec);
    }
    void SetUp() override {
        ASSERT_NE(sink_, nullptr) << "no scratch directory";
        ASSERT_TRUE(up_) << sink_->why();
        std::string pattern = (fs::temp_directory_path() / "zorven_sounds_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        qt::install_sound();
    }
    void TearDown() override {
        platform::play_wave("");
        sink_->wait_seconds(0.3);
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // Asks for the file; returns the sample count of the recording at that moment, before
    // which nothing of it can have been rendered.
    std::size_t play(const std::string& name) {
        const std::size_t at = sink_->samples();
        platform::play_wave((dir_ / name).string());
        return at;
    }

    fs::path dir_;
    static inline fs::path server_dir_;
    static inline PipeSink* sink_ = nullptr;  // left to the program's end
    static inline bool up_ = false;
};

// Three sounds one after the other, each once the one before has ended, then one cut off by the
// next: each whole sound comes out from its first to its last sample, with no gap, in the order
// asked for, and the cut-off one ends where the next begins.
TEST_F(SoundAtTheSink, EverySoundIsHeardWholeAndInOrder) {
    struct Sound {
        const char* name;
        double freq;
        double seconds;
        double next_after;  // seconds from this request to the next
    };
    const Sound sounds[] = {
        {"A.WAV", 600.0, 0.5, 1.0}, {"B.WAV", 1500.0, 0.3, 0.8}, {"C.WAV", 3000.0, 0.2, 0.7},
        {"D.WAV", 600.0, 1.0, 0.4}, {"E.WAV", 1500.0, 0.3, 0.8},
    };
    for (const Sound& s : sounds)
        write_wave(dir_ / s.name, SINK_RATE, tone(SINK_RATE, s.freq, s.seconds, 0.3));
    std::vector<std::size_t> asked;
    for (const Sound& s : sounds) {
        asked.push_back(play(s.name));
        ASSERT_TRUE(sink_->wait_seconds(s.next_after)) << "the sink stopped rendering";
    }
    const std::vector<double> rec = sink_->take();
    asked.push_back(rec.size());
    constexpr std::size_t WINDOW = SINK_RATE / 100;  // 10 ms
    // Where a tone begins while another may still sound: the middle of the first 10 ms that
    // carry it, looked for a millisecond at a time.
    const auto onset = [&](std::size_t from, std::size_t to, double freq) {
        for (std::size_t w = from; w + WINDOW <= std::min(to, rec.size()); w += SINK_RATE / 1000) {
            if (tone_in(rec, w, WINDOW, freq) > 0.1) return w + WINDOW / 2;
        }
        return to;
    };
    std::size_t previous_start = 0;
    for (std::size_t k = 0; k + 1 < asked.size(); ++k) {
        const Sound& s = sounds[k];
        SCOPED_TRACE(s.name);
        const bool cut = s.next_after < s.seconds;
        const bool after_cut = k > 0 && sounds[k - 1].next_after < sounds[k - 1].seconds;
        const std::size_t start = after_cut ? onset(asked[k], asked[k + 1], s.freq)
                                            : first_loud(rec, asked[k], asked[k + 1], 0.002);
        ASSERT_LT(start, asked[k + 1]) << "the sound never came out before the next was asked for";
        EXPECT_GT(start, previous_start) << "out of order";
        previous_start = start;
        EXPECT_GT(tone_in(rec, start, 4 * WINDOW, s.freq), 0.1) << "not this sound's tone";
        const std::size_t end = cut ? onset(asked[k + 1], rec.size(), sounds[k + 1].freq)
                                    : last_loud(rec, start, asked[k + 1], 0.002) + 1;
        if (!cut) {
            // Whole: its length to within 1 ms (the fades' quietest samples are below the level);
            // after a cut-off its start is known to some milliseconds only.
            EXPECT_NEAR(ms(end - start), 1000.0 * s.seconds, after_cut ? 12.0 : 1.0)
                << "not heard whole";
        } else {
            // Cut off where the next one begins, about as long after its start as the next was
            // asked for after it.
            EXPECT_NEAR(ms(end - start), 1000.0 * s.next_after, 15.0);
            for (std::size_t w = end + 2 * WINDOW; w + 2 * WINDOW <= rec.size(); w += WINDOW) {
                ASSERT_LT(tone_in(rec, w, 2 * WINDOW, s.freq), 0.02)
                    << "still heard " << ms(w - end) << " ms after the next sound began";
            }
        }
        // No gap: every 10 ms from its fade-in to its end carries its tone.
        for (std::size_t w = start + WINDOW; w + 2 * WINDOW <= end; w += WINDOW) {
            ASSERT_GT(tone_in(rec, w, WINDOW, s.freq), 0.15)
                << "a gap at " << ms(w - start) << " ms";
        }
    }
}

// A sound that ends loud, then, once it has finished, a sound of the same rate and format that
// begins with 100 ms of silence: from the moment the second is asked for until its tone, the sink
// renders silence, with none of the first sound's last samples (the sound server's resampler
// holds some frames of a stream, and a stream kept for the next sound gave them to it).
TEST_F(SoundAtTheSink, ASoundStartsFreeOfTheSoundBefore) {
    for (int rate : {8000, 22050, 48000}) {
        SCOPED_TRACE(rate);
        std::vector<double> first = tone(rate, 440.0, 0.3, 0.5);
        first.resize(first.size() + static_cast<std::size_t>(rate / 50), 0.5);  // 20 ms at 0.5
        std::vector<double> second(static_cast<std::size_t>(rate / 10), 0.0);
        const std::vector<double> rest = tone(rate, 1000.0, 0.3, 0.3);
        second.insert(second.end(), rest.begin(), rest.end());
        const std::string a = "FIRST" + std::to_string(rate) + ".WAV";
        const std::string b = "SECOND" + std::to_string(rate) + ".WAV";
        write_wave(dir_ / a, rate, first);
        write_wave(dir_ / b, rate, second);

        const std::size_t first_asked = play(a);
        ASSERT_TRUE(sink_->wait_seconds(0.9));
        const std::size_t asked = play(b);
        ASSERT_TRUE(sink_->wait_seconds(0.9));
        const std::vector<double> rec = sink_->take();

        EXPECT_GT(loudest(rec, first_asked, asked), 0.4) << "the first sound never came out";
        // Where its tone begins: the first 10 ms, looked for a millisecond at a time, that carry
        // it (the tone's start lies within them).
        constexpr std::size_t WINDOW = SINK_RATE / 100;
        std::size_t tone_at = asked;
        while (tone_at + WINDOW <= rec.size() && tone_in(rec, tone_at, WINDOW, 1000.0) < 0.1) {
            tone_at += SINK_RATE / 1000;
        }
        ASSERT_LE(tone_at + WINDOW, rec.size()) << "the second sound never came out";
        const std::size_t quiet_to = tone_at - std::min(tone_at, std::size_t{SINK_RATE / 500});
        EXPECT_LT(loudest(rec, asked, quiet_to), 0.005)
            << "the second sound begins with "
            << ms(last_loud(rec, asked, quiet_to, 0.005) - first_loud(rec, asked, quiet_to, 0.005) +
                  1)
            << " ms of something else, as loud as " << loudest(rec, asked, quiet_to) << ", "
            << ms(tone_at - first_loud(rec, asked, quiet_to, 0.005)) << " ms before its tone";
    }
}

// A wave whose data size is 0 and whose samples are followed by a LIST chunk (52 bytes of text)
// plays its samples and then silence: the chunk's bytes were played as 0.6 ms of loud noise.
TEST_F(SoundAtTheSink, ADataSizeOf0WithAListChunkAfterPlaysNoNoise) {
    std::string list = "INFOISFT";
    const std::string text = std::string("Lavf58.76.100 recorder, interrupted.").substr(0, 32);
    const auto put = [](std::string& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(list, static_cast<std::uint32_t>(text.size()));
    list += text;
    std::string chunk = "LIST";
    put(chunk, static_cast<std::uint32_t>(list.size()));
    chunk += list;
    ASSERT_EQ(chunk.size(), 8u + 44u);
    write_wave(dir_ / "ZERO.WAV", SINK_RATE, tone(SINK_RATE, 1000.0, 0.3, 0.3), false, chunk);

    const std::size_t asked = play("ZERO.WAV");
    ASSERT_TRUE(sink_->wait_seconds(0.8));
    const std::vector<double> rec = sink_->take();
    const std::size_t start = first_loud(rec, asked, rec.size(), 0.002);
    ASSERT_LT(start, rec.size()) << "nothing came out";
    // The tone, whole, and after it nothing at all.
    const std::size_t tone_end = start + static_cast<std::size_t>(0.3 * SINK_RATE);
    EXPECT_NEAR(ms(last_loud(rec, start, tone_end, 0.002) + 1 - start), 300.0, 1.0);
    EXPECT_LT(loudest(rec, tone_end, rec.size()), 0.002)
        << "noise after the samples, "
        << ms(last_loud(rec, tone_end, rec.size(), 0.002) + 1 -
              first_loud(rec, tone_end, rec.size(), 0.002))
        << " ms of it";
}

}  // namespace
}  // namespace zorven

// Ends at once, as the game does (it never runs static destructors), once each case has stopped
// its server.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
