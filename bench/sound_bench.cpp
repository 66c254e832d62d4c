// The first sound of a run against the later ones, with the real sound module and a PulseAudio
// sink whose monitor is recorded (a null sink: scripts/bench starts one). Usage:
//   sound_bench first WAVE N   one fresh run as the game starts: the sound player installed, a
//                              window shown and painted, then N clicks on a button that plays
//                              WAVE, each 1.3 s apart; prints each click's latency to the first
//                              non-silent sample at the sink, the time each click's handler took,
//                              and the longest the GUI thread was kept from its 1 ms heartbeat
//                              from the first paint to the end (when that began, counted from
//                              the first paint, and how many gaps were over 5 ms), and the
//                              longest gap of the first 0.5 s after the paint, while the player
//                              loads in the background
//   sound_bench load           the time dlopen takes to load the sound module (a QApplication
//                              running, nothing of the module loaded before)

#include "platform/qt/sound_player.h"
#include "platform/services.h"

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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int REC_RATE = 48000;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Records the default sink's monitor (16-bit mono) in a thread of its own, blocking on parec's
// output, so that each block's arrival time is taken as it comes.
class Recorder {
public:
    bool start() {
        pipe_ = ::popen(
            "exec parec --latency-msec=5 -d @DEFAULT_MONITOR@ --format=s16le "
            "--rate=48000 --channels=1 2>/dev/null",
            "r");
        if (pipe_ == nullptr) return false;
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
        if (pipe_ != nullptr) ::pclose(pipe_);  // parec ends on the closed pipe
        if (thread_.joinable()) thread_.join();
    }
    std::size_t samples() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // The estimated capture time of the first sample at or after `from` louder than 2 % of full
    // scale: of the blocks that arrived within half a second of it, the one that came soonest
    // after its own samples, counted back to that sample.
    bool first_loud(std::size_t from, Clock::time_point& at) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < samples_.size(); ++i) {
            if (std::abs(samples_[i]) <= 655) continue;
            bool found = false;
            for (const Block& b : blocks_) {
                const double after =
                    (static_cast<double>(b.end) - static_cast<double>(i)) / REC_RATE;
                if (after < 0 || after > 0.5) continue;
                const auto t = b.arrival - std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(after));
                if (!found || t < at) at = t;
                found = true;
            }
            return found;
        }
        return false;
    }

private:
    void run() {
        std::int16_t block[256];
        while (!stop_) {
            const std::size_t n = std::fread(block, 2, 256, pipe_);
            if (n == 0) return;
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), block, block + n);
            blocks_.push_back({samples_.size(), now});
        }
    }
    FILE* pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    struct Block {
        std::size_t end;  // the samples recorded up to its end
        Clock::time_point arrival;
    };
    std::vector<Block> blocks_;
};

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

int first(const std::string& wave, int n) {
    Recorder rec;
    if (!rec.start()) {
        std::fprintf(stderr, "sound_bench: parec records nothing from the default monitor\n");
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
        Clock::time_point loud;
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (!rec.first_loud(from, loud)) {
            if (Clock::now() > until) {
                std::fprintf(stderr, "\nsound_bench: click %d: nothing came out\n", k + 1);
                return 1;
            }
            spin(1);
        }
        std::printf(" %.1f", ms_between(handler_start, loud));
        std::fflush(stdout);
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
    if (argc == 4 && std::strcmp(argv[1], "first") == 0) return first(argv[2], std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) return load();
    std::fprintf(stderr, "usage: sound_bench first WAVE N | sound_bench load\n");
    return 2;
}
