// SPDX-License-Identifier: MIT
// The sound module: real wave playback through Qt Multimedia, in a shared module of its own that
// the game loads off the GUI thread once its first window is painted (or with the first sound),
// so that neither start-up nor a click waits for the audio libraries. It needs nothing of the
// game but the running QApplication, and exports three entry points.

#include "platform/paths.h"
#include "platform/sound/queued_call.h"
#include "platform/sound/wave.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

// The wave file is read from the descriptor the game opened it by and decoded by
// platform/sound/wave, and its samples go to a QAudioSink of its own (Player, below).
// Everything audio runs in a thread of the module's own with its own event loop: the GUI thread
// only opens the file and posts its descriptor and path. QSoundEffect is not used: its shared
// loader waits, on the GUI thread, for any earlier file that never finishes loading (an empty or
// truncated wave file does that), which would freeze the game at the next sound; and its cache
// would go on playing the old contents of a file the editor has since copied over.

namespace zorven::qt {
namespace {

// The samples and their format as the audio output takes them.
struct Pcm {
    QAudioFormat format;
    QByteArray samples;
};

Pcm to_pcm(const platform::WavePcm& wave) {
    QAudioFormat format;
    format.setSampleRate(wave.rate);
    format.setChannelCount(wave.channels);
    switch (wave.format) {
        case platform::SampleFormat::UInt8:
            format.setSampleFormat(QAudioFormat::UInt8);
            break;
        case platform::SampleFormat::Int16:
            format.setSampleFormat(QAudioFormat::Int16);
            break;
        case platform::SampleFormat::Int32:
            format.setSampleFormat(QAudioFormat::Int32);
            break;
        case platform::SampleFormat::Float:
            format.setSampleFormat(QAudioFormat::Float);
            break;
    }
    return Pcm{format,
               QByteArray(wave.samples.data(), static_cast<qsizetype>(wave.samples.size()))};
}

// Tells the game why a sound gave none (a platform::SoundProblem), from the audio thread.
using Report = void (*)(int problem, const char* native_path);
Report report = nullptr;

// How many sounds have been asked for: a decoding gives up as soon as a newer one is.
std::atomic<unsigned> asked{0};

// A sound asked for: its path (for what is told of it) and the file open for it, whose
// descriptor is closed when the last copy goes. The file is read from that descriptor alone.
struct Sound {
    std::string path;
    std::shared_ptr<const int> fd;
};

Sound hold(const char* native_path, int fd) {
    return {native_path != nullptr ? native_path : "",
            std::shared_ptr<const int>(new int(fd), [](const int* p) {
                if (*p >= 0) ::close(*p);
                delete p;
            })};
}

std::optional<Pcm> load(const Sound& sound, unsigned ask) {
    const std::string& native_path = sound.path;
    platform::SoundProblem problem = platform::SoundProblem::no_memory;
    try {
        platform::DecodeBounds bounds{
            std::chrono::steady_clock::now() + platform::MAX_DECODE_TIME,
            [ask] { return asked.load(std::memory_order_relaxed) != ask; }};
        platform::SoundLoad loaded = platform::load_sound(*sound.fd, bounds);
        if (loaded.pcm) return to_pcm(*loaded.pcm);
        problem = loaded.problem;
    } catch (const std::bad_alloc&) {
        // The samples' copy for the output did not fit: no sound, as for the decoding.
    }
    if (report != nullptr) report(static_cast<int>(problem), native_path.c_str());
    return std::nullopt;
}

// A second of silence as a wave file in the format of the game's own sounds, made in memory.
std::string silent_wave() {
    constexpr std::uint32_t RATE = 44100;
    constexpr std::uint32_t DATA_BYTES = RATE * 2;  // a second of 16-bit mono
    std::string w;
    const auto put = [&w](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    w += "RIFF";
    put(4 + 8 + 16 + 8 + DATA_BYTES, 4);
    w += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // integer PCM
    put(1, 2);  // mono
    put(RATE, 4);
    put(RATE * 2, 4);  // bytes a second
    put(2, 2);         // bytes a frame
    put(16, 2);        // bits a sample
    w += "data";
    put(DATA_BYTES, 4);
    w.append(DATA_BYTES, '\0');
    return w;
}

// One output stream, written to (Qt's push mode: the samples go to the sound server as they are
// written, where a stream that pulls from a device would wait for a 20 ms timer first), and what
// of its sound is still to be written.
struct Stream {
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;  // the sink's, valid while it runs
    QAudioFormat format;
    QByteArray samples;  // the sound's, until written whole
    qsizetype at = 0;    // bytes of them written
    bool used = false;   // whether anything has been written to it
    bool fresh() const { return sink && !used; }
};

// Lives in the module's audio thread: the device (looked up until one is found), the stream of
// the sound playing (or played last) and a spare stream opened beforehand and never written to.
// Every sound goes to a stream of its own, so that nothing of the sound before (the sound
// server's resampler keeps the last frames a stream gave it) can be heard at its start, and the
// spare is ready for it, so that a sound is only a write. The spare keeps the device busy
// between sounds: a device that goes idle and busy again is answered by the audio backend with a
// query of the device whose memory the sound server's client library keeps.
class Player : public QObject {
public:
    Player() {
        refill_.setInterval(REFILL_MS);
        connect(&refill_, &QTimer::timeout, this, [this] { write_more(current_); });
    }

    // Connects to the sound system and plays a second of silence made in memory, cut to a
    // buffer's worth, the way a sound goes (which leaves the spare stream open behind it): what
    // would otherwise slow the first sound alone is done here, unheard. That is the decoder's first
    // use (libsndfile's set-up and code paged in), the audio thread's first heap for a sound's file
    // and samples (some hundred kilobytes), and a stream's first data. A sound asked for while that
    // silence plays cuts it off as it would any sound.
    void prepare() {
        if (closed_ || playing_ || device().isNull()) return;
        playing_ = true;
        if (std::optional<platform::WavePcm> wave = platform::decode_sound(silent_wave())) {
            Pcm pcm = to_pcm(*wave);
            wave.reset();
            pcm.samples.truncate(pcm.format.bytesForDuration(BUFFER_US));
            play_pcm(std::move(pcm));
        }
        go_on(std::exchange(next_, std::nullopt), next_ask_);
    }

    // Starts the file and returns at once, cutting off the sound still playing. Opening and
    // closing a stream run the thread's events, and with them perhaps the next sound's play: that
    // one waits until this one is under way, and then cuts it off, so the later sound is always
    // the one heard.
    void play(const Sound& sound, unsigned ask) {
        if (closed_) return;
        if (playing_) {
            next_ = sound;
            next_ask_ = ask;
            return;
        }
        playing_ = true;
        go_on(sound, ask);
    }

    // Closes the output for good. Asked for while a sound starts (the stop's request is among the
    // events a stream's opening runs), it is done once that start is over: closing then would
    // stop the streams under the code still handing them on.
    void close() {
        if (playing_) {
            close_asked_ = true;
            return;
        }
        closed_ = true;
        refill_.stop();
        stop(current_);
        stop(spare_);
    }

private:
    // Plays the sound given and then each asked for meanwhile, the last first, until none is
    // left or a close was asked for; then does that close.
    void go_on(std::optional<Sound> path, unsigned ask) {
        while (path && !close_asked_) {
            next_.reset();
            start(*path, ask);
            path = std::exchange(next_, std::nullopt);
            ask = next_ask_;
        }
        next_.reset();
        playing_ = false;
        if (std::exchange(close_asked_, false)) close();
    }

    void start(const Sound& sound, unsigned ask) {
        std::optional<Pcm> pcm;
        if (!sound.path.empty()) pcm = load(sound, ask);
        // Without an audio device there is nothing to play into; the game goes on silently.
        if (!pcm || device().isNull()) {
            // An empty path, or a file that does not play, still stops the sound playing.
            cut_off();
            return;
        }
        play_pcm(std::move(*pcm));
    }

    void play_pcm(Pcm pcm) {
        if (closed_) return;
        Stream next = spare_.fresh() && spare_.format == pcm.format ? std::exchange(spare_, {})
                                                                    : open(pcm.format);
        if (!next.sink) {
            cut_off();
            return;
        }
        // A fresh stream starts to play once it holds its buffer's worth, so a shorter sound is
        // made up to that with silence.
        const qsizetype least = next.sink->bufferSize();
        if (pcm.samples.size() < least) pcm.samples.append(least - pcm.samples.size(), '\0');
        next.samples = std::move(pcm.samples);
        write_more(next);
        // The sound before is cut off once the new one is on its way.
        Stream before = std::exchange(current_, std::move(next));
        if (!current_.samples.isEmpty()) {
            refill_.start();
        } else {
            refill_.stop();
        }
        stop(before);
        // The spare for the next sound, in this sound's format, the likeliest for the next.
        if (!closed_ && (!spare_.fresh() || spare_.format != current_.format)) {
            stop(spare_);
            spare_ = open(current_.format);
        }
    }

    // Writes what the stream takes of its sound: a first write as far as MAX_AHEAD_BYTES (the
    // sound server holds up to some megabytes of a stream), later ones what its buffer has room
    // for.
    void write_more(Stream& s) {
        if (!s.sink || s.io == nullptr) return;
        const qsizetype left = s.samples.size() - s.at;
        const qsizetype room = s.at == 0 ? std::max<qsizetype>(MAX_AHEAD_BYTES, s.sink->bytesFree())
                                         : s.sink->bytesFree();
        const qsizetype frame = std::max(1, s.format.bytesPerFrame());
        const qsizetype n = std::min(left, room / frame * frame);
        if (n > 0) {
            s.used = true;
            const qint64 written = s.io->write(s.samples.constData() + s.at, n);
            // A stream that takes nothing has failed: the rest of the sound is dropped.
            s.at = written > 0 ? s.at + written : s.samples.size();
        }
        if (s.at >= s.samples.size()) {
            s.samples = QByteArray();
            s.at = 0;
            if (&s == &current_) refill_.stop();
        }
    }

    // Stops the sound playing, if any; the spare stays ready.
    void cut_off() {
        refill_.stop();
        stop(current_);
    }

    // Closes a stream at once, dropping what it still holds. Its sink is destroyed last, after
    // the stream is emptied: its destructor runs the thread's events.
    static void stop(Stream& s) {
        Stream gone = std::exchange(s, {});
        if (gone.sink) gone.sink->stop();
    }

    const QAudioDevice& device() {
        // Without a device it is looked for again at the next sound: a sound server may start
        // later.
        if (device_.isNull()) device_ = QMediaDevices::defaultAudioOutput();
        return device_;
    }

    // A stream of the format on the device, started and written to nothing yet; none when the
    // device has gone away (it is looked up afresh next time).
    Stream open(const QAudioFormat& format) {
        Stream s;
        if (device().isNull()) return s;
        s.format = format;
        s.sink = std::make_unique<QAudioSink>(device_, format);
        s.sink->setBufferSize(format.bytesForDuration(BUFFER_US));
        s.io = s.sink->start();
        if (s.io == nullptr || s.sink->error() == QAudio::OpenError ||
            s.sink->error() == QAudio::FatalError) {
            s = Stream{};
            device_ = QAudioDevice();
        }
        return s;
    }

    // The stream's buffer: long enough not to run dry between two refills on a busy machine.
    static constexpr qint64 BUFFER_US = 250'000;
    static constexpr int REFILL_MS = 40;
    static constexpr qsizetype MAX_AHEAD_BYTES = qsizetype{1} << 20;
    bool closed_ = false;        // the output is closed for good: the thread ends
    bool playing_ = false;       // inside play() or prepare(), a stream perhaps opening
    bool close_asked_ = false;   // close() asked for meanwhile
    std::optional<Sound> next_;  // a sound asked for meanwhile
    unsigned next_ask_ = 0;      // its number among the sounds asked for
    QAudioDevice device_;
    Stream current_;
    Stream spare_;
    QTimer refill_{this};  // a child, so that it moves to the audio thread with the player
};

// The audio thread and its player, from zorven_sound_start to zorven_sound_stop.
struct Audio {
    QThread thread;
    Player* player = nullptr;  // deleted in the thread when it finishes
};
Audio* audio = nullptr;

}  // namespace
}  // namespace zorven::qt

using zorven::qt::audio;

// Starts the audio thread and prepares the output there; returns at once, 1 when the thread
// runs, 0 when it could not start (no sound will play). report, called from the audio thread,
// is told each sound that gave none and why. Needs the running QApplication; called once,
// before any other entry point.
extern "C" __attribute__((visibility("default"))) int zorven_sound_start(
    zorven::qt::Report report) {
    if (audio != nullptr) return 1;
    if (QCoreApplication::instance() == nullptr) return 0;
    zorven::qt::report = report;
    audio = new zorven::qt::Audio;
    audio->thread.setObjectName(QStringLiteral("zorven sound"));
    audio->player = new zorven::qt::Player;
    audio->player->moveToThread(&audio->thread);
    QObject::connect(&audio->thread, &QThread::finished, audio->player, &QObject::deleteLater);
    audio->thread.start();
    // A thread that cannot start is not running once start returns (Qt only warns).
    if (!audio->thread.isRunning()) {
        delete audio->player;
        delete audio;
        audio = nullptr;
        return 0;
    }
    QMetaObject::invokeMethod(
        audio->player, zorven::qt::queued_call([player = audio->player] { player->prepare(); }),
        Qt::QueuedConnection);
    return 1;
}

// Starts the wave file open at fd (named by a native path) in the audio thread and returns at
// once, cutting off the sound still playing; an empty path only stops it. The descriptor is
// taken over: the audio thread reads the file from it and closes it (-1: nothing to read).
extern "C" __attribute__((visibility("default"))) void zorven_sound_play(const char* native_path,
                                                                         int fd) {
    zorven::qt::Sound sound = zorven::qt::hold(native_path, fd);
    if (audio == nullptr) return;
    zorven::qt::Player* player = audio->player;
    const unsigned ask = zorven::qt::asked.fetch_add(1, std::memory_order_relaxed) + 1;
    QMetaObject::invokeMethod(player,
                              zorven::qt::queued_call([player, ask, sound = std::move(sound)] {
                                  player->play(sound, ask);
                              }),
                              Qt::QueuedConnection);
}

// Stops the sound, closes the output and ends the audio thread, waiting for it: called before
// the QApplication goes, so that nothing of the sound system is torn down after it. The wait is
// bounded (10 s, ample on a loaded machine): should the thread be stuck in a decoder that never
// returns (libsndfile has been seen to loop on a damaged file), the program still ends, leaving the
// thread and its player alone.
extern "C" __attribute__((visibility("default"))) void zorven_sound_stop() {
    if (audio == nullptr) return;
    zorven::qt::Player* player = audio->player;
    QMetaObject::invokeMethod(player, zorven::qt::queued_call([player] {
                                  player->close();
                                  QThread::currentThread()->quit();
                              }),
                              Qt::QueuedConnection);
    if (audio->thread.wait(QDeadlineTimer(10000))) delete audio;
    audio = nullptr;
}
