// SPDX-License-Identifier: MIT
#include "platform/sound/player.h"

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/wave.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zorven::qt {

namespace {

using Report = void (*)(int problem, const char* native_path);
using StartEntry = int (*)(Report report);
// The module takes over the descriptor (-1 for none) and closes it.
using PlayEntry = void (*)(const char* native_path, int fd);
using StopEntry = void (*)();

// A sound asked for: its path and the file open for it, closed here unless handed on.
class Asked {
public:
    Asked(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    Asked(Asked&& o) noexcept : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}
    Asked& operator=(Asked&& o) noexcept {
        if (this != &o) {
            close_fd();
            path_ = std::move(o.path_);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Asked() { close_fd(); }
    // Hands the sound to the module, which closes the file.
    void hand_to(PlayEntry play) { play(path_.c_str(), std::exchange(fd_, -1)); }

private:
    void close_fd() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }
    std::string path_;
    int fd_;
};

// The module is loaded, and its audio thread started, in a thread of the loader's own: the GUI
// thread never waits for it. Sounds asked for meanwhile wait here (the last one only, as a new
// sound cuts off the one before it) and start as soon as the module is there.
struct Loader {
    std::mutex mutex;      // guards everything below
    bool started = false;  // the loading thread has been started
    bool done = false;     // it has finished; play is null when the module could not be loaded
    PlayEntry play = nullptr;
    StopEntry stop = nullptr;
    std::optional<Asked> waiting;  // a sound asked for before the module was there
    std::thread thread;
};

Loader& loader() {
    static Loader l;
    return l;
}

// What could not be played, told to the player once a run for each reason (the game goes on
// silently): no thread for the player, or a wave over the size limit, with no memory for it or
// whose decoding took too long. Other waves that give no sound (missing, damaged, no wave at
// all) are skipped silently as before. Runs on the GUI thread.
void tell(platform::SoundProblem problem, const std::string& native_path) {
    static std::set<platform::SoundProblem> told;
    const std::string path = platform::from_native(native_path);
    std::string text;
    switch (problem) {
        case platform::SoundProblem::no_thread:
            text = "スレッドが作れません/PLAYWAV/音は鳴りません";
            break;
        case platform::SoundProblem::too_large:
            text = "ファイルが大きすぎます/PLAYWAV/" + path + "/" +
                   std::to_string(platform::MAX_WAVE_FILE_BYTES >> 20) +
                   "MB までの音声ファイルしか鳴りません";
            break;
        case platform::SoundProblem::no_memory:
            text = "メモリが足りません/PLAYWAV/" + path + "/この音は鳴りません";
            break;
        case platform::SoundProblem::too_slow:
            text = "ファイルの変換に時間がかかりすぎます/PLAYWAV/" + path + "/この音は鳴りません";
            break;
        case platform::SoundProblem::none:
        case platform::SoundProblem::unreadable:
        case platform::SoundProblem::cut_off:
            return;
    }
    if (!told.insert(problem).second) return;
    platform::message_box(text);
}

// The module's report, from its audio thread: the first of each reason the player is told is
// handed to the GUI thread; the others (a sound cut off, a file that is no sound) post nothing.
void report_from_module(int problem, const char* native_path) {
    using platform::SoundProblem;
    const auto p = static_cast<SoundProblem>(problem);
    if (p != SoundProblem::no_thread && p != SoundProblem::too_large &&
        p != SoundProblem::no_memory && p != SoundProblem::too_slow) {
        return;
    }
    static std::atomic<unsigned> posted{0};
    const unsigned bit = 1U << problem;
    if ((posted.fetch_or(bit) & bit) != 0) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [problem = static_cast<platform::SoundProblem>(problem),
         path = std::string(native_path != nullptr ? native_path : "")] { tell(problem, path); },
        Qt::QueuedConnection);
}

void load_module() {
    Loader& l = loader();
    bool no_thread = false;
    PlayEntry play = nullptr;
    StopEntry stop = nullptr;
    const std::string path = sound_module_path();
    void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
        const auto start = reinterpret_cast<StartEntry>(dlsym(module, "zorven_sound_start"));
        play = reinterpret_cast<PlayEntry>(dlsym(module, "zorven_sound_play"));
        stop = reinterpret_cast<StopEntry>(dlsym(module, "zorven_sound_stop"));
        if (start == nullptr || play == nullptr || stop == nullptr) {
            play = nullptr;
            stop = nullptr;
        } else if (start(report_from_module) == 0) {
            // No audio thread to be had: the module stays loaded, unused.
            no_thread = true;
            play = nullptr;
            stop = nullptr;
        }
    }
    if (no_thread) report_from_module(static_cast<int>(platform::SoundProblem::no_thread), "");
    std::lock_guard lock(l.mutex);
    l.play = play;
    l.stop = stop;
    l.done = true;
    if (l.waiting && l.play != nullptr) l.waiting->hand_to(l.play);
    l.waiting.reset();
}

// Before the QApplication goes: waits for a load still running, then ends the module's audio
// thread, so that nothing of the sound system outlives the application.
void shut_down() {
    Loader& l = loader();
    if (l.thread.joinable()) l.thread.join();
    std::lock_guard lock(l.mutex);
    if (l.stop != nullptr) l.stop();
    l.play = nullptr;
    l.stop = nullptr;
}

// Starts loading the module, once; returns at once.
void start_loading() {
    Loader& l = loader();
    {
        std::lock_guard lock(l.mutex);
        if (l.started || QCoreApplication::instance() == nullptr) return;
        l.started = true;
    }
    qAddPostRoutine(shut_down);
    try {
        l.thread = std::thread(load_module);
    } catch (const std::system_error&) {
        // No thread to load it in: the game goes on without sound, and says so once.
        {
            std::lock_guard lock(l.mutex);
            l.done = true;
            l.waiting.reset();
        }
        tell(platform::SoundProblem::no_thread, "");
    }
}

// Starts the loading a moment after the first paint of any window, when the first window is on
// the screen and the event loop waits for the player; then it leaves the application's events.
class AfterFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            QTimer::singleShot(100, QCoreApplication::instance(), start_loading);
            deleteLater();
        }
        return false;
    }

private:
    bool armed_ = false;
};

bool sound_asked = false;  // whether a sound has been started, and so the module looked for

void play(const std::string& native_path, int fd) {
    Asked asked(native_path, fd);
    // An empty path stops the sound playing; before the first sound there is none to stop.
    if (native_path.empty() && !sound_asked) return;
    sound_asked = true;
    start_loading();
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    if (!l.done) {
        l.waiting = std::move(asked);
    } else if (l.play != nullptr) {
        asked.hand_to(l.play);  // posts it to the module's audio thread
    }
}

}  // namespace

std::string sound_module_path() {
    // The executable's own path only: a fallback to the working directory would let wherever
    // the program happens to be started decide which code it loads.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return (exe.parent_path() / ".." / "lib" / "zorven" / ZORVEN_SOUND_MODULE)
        .lexically_normal()
        .string();
}

void install_sound() {
    platform::set_sound_backend(play);
    static bool watching = false;
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && !watching) {
        watching = true;
        app->installEventFilter(new AfterFirstPaint(app));
    }
}

}  // namespace zorven::qt
