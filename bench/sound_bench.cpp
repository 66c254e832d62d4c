// SPDX-License-Identifier: MIT
// The sound's latency with the real sound module, the first sound of a run and the later ones,
// and the same for a comparator, measured at a PulseAudio pipe sink paced by the clock that
// writes every sample it renders to a FIFO (scripts/bench starts one: 8 channels of 32-bit float
// at 48 kHz); a null sink's monitor would drop the first milliseconds of a new stream. Usage:
//   sound_bench first FIFO WAVE N   one fresh run as the game starts: the sound player installed,
//                              a window shown and painted, then N clicks on a button that plays
//                              WAVE, each 1.3 s apart; prints each click's latency to the first
//                              non-silent sample at the sink, the time each click's handler took,
//                              and the longest the GUI thread was kept from its 1 ms heartbeat
//                              from the first paint to the end (when that began, counted from
//                              the first paint, and how many gaps were over 5 ms), and the
//                              longest gap of the first 0.5 s after the paint, while the player
//                              loads in the background
//   sound_bench stream FIFO WAVE N PROGRAM   the same N latencies for PROGRAM (pulse_stream: a
//                              libpulse stream kept open), which plays WAVE at each line written
//                              to its standard input
//   sound_bench load           the time dlopen takes to load the sound module (a QApplication
//                              running, nothing of the module loaded before)

#include "platform/services.h"
#include "platform/sound/player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int REC_RATE = 48000;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The sink's format (scripts/bench loads a pipe sink so): 8 channels of 32-bit float at 48 kHz,
// 32 bytes a frame, so that each of the sink's writes (4096 bytes, a pipe's atomic write) holds
// 128 frames, 2.7 ms.
constexpr int SINK_CHANNELS = 8;

// Reads what a pipe sink paced by the clock renders (every sample, each write as the sink renders
// it) from its FIFO in a thread of its own, blocking on it, so that each write's arrival time is
// taken as it comes. Keeps the loudest channel of each frame.
class Recorder {
public:
    bool start(const std::string& fifo) {
        fd_ = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        // Room for some seconds of the sink's writes, should this thread be slow to read them.
        ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
        thread_ = std::thread([this] { run(); });
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (samples() < REC_RATE / 5) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    ~Recorder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::size_t samples() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // When the sink wrote the first sample at or after `from` louder than 2 % of full scale:
    // the arrival of the read that brought it (the sink writes as it renders, 2.7 ms at a time).
    bool first_loud(std::size_t from, Clock::time_point& at) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < samples_.size(); ++i) {
            if (samples_[i] <= 0.02f) continue;
            const auto b =
                std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                 [](std::size_t v, const Block& x) { return v < x.start; });
            if (b == blocks_.begin()) return false;
            at = std::prev(b)->arrival;
            return true;
        }
        return false;
    }

private:
    void run() {
        constexpr std::size_t FRAME = sizeof(float) * SINK_CHANNELS;
        std::vector<char> bytes(64 * 1024);
        std::size_t kept = 0;  // bytes of a frame cut by the last read
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd_, bytes.data() + kept, bytes.size() - kept);
            if (n <= 0) return;
            const auto now = Clock::now();
            const std::size_t have = kept + static_cast<std::size_t>(n);
            const std::size_t frames = have / FRAME;
            std::lock_guard lock(mutex_);
            blocks_.push_back({samples_.size(), now});
            for (std::size_t f = 0; f < frames; ++f) {
                float loudest = 0;
                for (int c = 0; c < SINK_CHANNELS; ++c) {
                    float v;
                    std::memcpy(&v, bytes.data() + f * FRAME + c * sizeof(float), sizeof v);
                    loudest = std::max(loudest, std::abs(v));
                }
                samples_.push_back(loudest);
            }
            kept = have - frames * FRAME;
            std::memmove(bytes.data(), bytes.data() + frames * FRAME, kept);
        }
    }
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<float> samples_;
    struct Block {
        std::size_t start;  // the samples recorded before it
        Clock::time_point arrival;
    };
    std::vector<Block> blocks_;
};

// Waits until the sound asked for at `asked` comes out, from sample `from` on; prints its latency.
bool wait_for_sound(Recorder& rec, std::size_t from, Clock::time_point asked, int k,
                    const std::function<void(double)>& spin) {
    Clock::time_point loud;
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!rec.first_loud(from, loud)) {
        if (Clock::now() > until) {
            std::fprintf(stderr, "\nsound_bench: sound %d: nothing came out\n", k + 1);
            return false;
        }
        spin(1);
    }
    std::printf(" %.1f", ms_between(asked, loud));
    std::fflush(stdout);
    return true;
}

// The longest gap between ticks of a 1 ms timer on the GUI thread, from its start on.
class Heartbeat : public QObject {
public:
    void start() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            const double gap = ms_between(last_, now);
            if (gap > worst_) {
                worst_ = gap;
                worst_at_ = ms_between(start_, last_);
            }
            if (gap > 5) ++over_5ms_;
            last_ = now;
        });
        start_ = last_ = Clock::now();
        timer_.start(1);
    }
    double worst_ms() const { return worst_; }
    double worst_at_ms() const { return worst_at_; }  // when it began, from the start
    int over_5ms() const { return over_5ms_; }

private:
    QTimer timer_;
    Clock::time_point start_, last_;
    double worst_ = 0, worst_at_ = 0;
    int over_5ms_ = 0;
};

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void spin(double ms) {
    const auto until = Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int first(const std::string& fifo, const std::string& wave, int n) {
    Recorder rec;
    if (!rec.start(fifo)) {
        std::fprintf(stderr, "sound_bench: nothing comes from the sink's FIFO %s\n", fifo.c_str());
        return 1;
    }
    int argc = 1;
    char name[] = "sound_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // As the game starts: the player installed, then the first window.
    zorven::qt::install_sound();
    QPushButton button("play");
    Clock::time_point handler_start;
    double handler_ms = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        handler_start = Clock::now();
        zorven::platform::play_wave(wave);
        handler_ms = ms_between(handler_start, Clock::now());
    });
    FirstPaint paint;
    button.installEventFilter(&paint);
    button.resize(200, 100);
    button.show();
    while (!paint.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Heartbeat beat;
    beat.start();
    spin(500);  // the player settles after the first paint, as the title waits for a click
    const double loading_gap = beat.worst_ms();

    std::printf("latency_ms");
    std::vector<double> handlers;
    for (int k = 0; k < n; ++k) {
        const std::size_t from = rec.samples();
        QTest::mouseClick(button.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button.rect().center());
        handlers.push_back(handler_ms);
        if (!wait_for_sound(rec, from, handler_start, k, spin)) return 1;
        spin(1300);  // past the end of the sound (the default ones last under 1 s)
    }
    std::printf(" handler_ms");
    for (double h : handlers) std::printf(" %.2f", h);
    std::printf(" loading_gap_ms %.2f worst_gui_gap_ms %.2f at_ms %.0f gaps_over_5ms %d\n",
                loading_gap, beat.worst_ms(), beat.worst_at_ms(), beat.over_5ms());
    zorven::platform::play_wave("");
    spin(50);
    std::fflush(stdout);
    std::_Exit(0);  // as the game leaves
}

// The comparator: PROGRAM WAVE plays WAVE through a stream it keeps open at each line written to
// it; N lines 1.3 s apart, each one's latency to the first loud sample at the sink.
int stream(const std::string& fifo, const std::string& wave, int n, const std::string& program) {
    Recorder rec;
    if (!rec.start(fifo)) {
        std::fprintf(stderr, "sound_bench: nothing comes from the sink's FIFO %s\n", fifo.c_str());
        return 1;
    }
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::execl(program.c_str(), program.c_str(), wave.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    char ready[6] = {};
    if (child < 0 || ::read(from_child[0], ready, 5) != 5 || std::strcmp(ready, "ready") != 0) {
        std::fprintf(stderr, "sound_bench: %s did not open its stream\n", program.c_str());
        return 1;
    }
    const auto sleep_ms = [](double ms) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
    };
    sleep_ms(500);
    std::printf("latency_ms");
    for (int k = 0; k < n; ++k) {
        const std::size_t from = rec.samples();
        const Clock::time_point asked = Clock::now();
        if (::write(to_child[1], "\n", 1) != 1) return 1;
        if (!wait_for_sound(rec, from, asked, k, sleep_ms)) return 1;
        sleep_ms(1300);
    }
    std::printf("\n");
    ::close(to_child[1]);  // the program drains its stream and ends
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int load() {
    int argc = 1;
    char name[] = "sound_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::string path = zorven::qt::sound_module_path();
    const auto t0 = Clock::now();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto t1 = Clock::now();
    if (module == nullptr) {
        std::fprintf(stderr, "sound_bench: %s\n", ::dlerror());
        return 1;
    }
    std::printf("load_ms %.2f\n", ms_between(t0, t1));
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 5 && std::strcmp(argv[1], "first") == 0) {
        return first(argv[2], argv[3], std::atoi(argv[4]));
    }
    if (argc == 6 && std::strcmp(argv[1], "stream") == 0) {
        return stream(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    }
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) return load();
    std::fprintf(stderr,
                 "usage: sound_bench first FIFO WAVE N | sound_bench stream FIFO WAVE N PROGRAM | "
                 "sound_bench load\n");
    return 2;
}
