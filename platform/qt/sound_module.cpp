// The sound module: real wave playback through Qt Multimedia, in a shared module of its own that
// the game loads off the GUI thread once its first window is painted (or with the first sound),
// so that neither start-up nor a click waits for the audio libraries. It needs nothing of the
// game but the running QApplication, and exports three entry points.

#include "platform/paths.h"
#include "platform/wave.h"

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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The wave file is read through the platform's file reader and decoded by platform/wave, and its
// samples go to one QAudioSink, kept open from sound to sound while they share a format. Everything
// audio runs in a thread of the module's own with its own event loop: the GUI thread only posts
// the path. QSoundEffect is not used: its shared loader waits, on the GUI thread, for any earlier
// file that never finishes loading (an empty or truncated wave file does that), which would freeze
// the game at the next sound; and its cache would go on playing the old contents of a file the
// editor has since copied over.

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

std::optional<Pcm> load(const std::string& native_path) {
    // A directory, FIFO or device is no sound (opening a FIFO would wait for a writer), and a
    // file over the limit is refused unread.
    platform::FileRead file = platform::read_whole_file(native_path, platform::MAX_WAVE_FILE_BYTES);
    if (!file.opened || file.error != 0) return std::nullopt;
    const std::optional<platform::WavePcm> wave = platform::decode_sound(file.bytes);
    file.bytes = {};
    if (!wave) return std::nullopt;
    return to_pcm(*wave);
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

// The format the output is opened in before the first sound: that of the game's own sounds.
QAudioFormat usual_format() {
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// What the output plays: the samples of the sound playing, read once. With none it gives no
// bytes, and the output waits (idle) for the next sound with its stream still open.
class Feed : public QIODevice {
public:
    explicit Feed(QObject* parent) : QIODevice(parent) {
        // Unbuffered: a new sound replaces the old one at once, with nothing of it read ahead.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void set(QByteArray samples) {
        samples_ = std::move(samples);
        at_ = 0;
        emit readyRead();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return samples_.size() - at_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min(max, samples_.size() - at_);
        if (n <= 0) return 0;
        std::memcpy(data, samples_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        if (at_ == samples_.size()) set_empty();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void set_empty() {
        samples_ = QByteArray();
        at_ = 0;
    }
    QByteArray samples_;
    qint64 at_ = 0;
};

// Lives in the module's audio thread: the device (looked up until one is found) and one output
// stream kept open from sound to sound (opened again only for a sound of another format, or to cut
// off a sound still playing). A stream opened and closed for every sound made the device go idle
// and busy again each time, and the audio backend answers each such change with a query of the
// device whose memory the sound server's client library keeps.
class Player : public QObject {
public:
    // Connects to the sound system and opens the output, then plays a second of silence made in
    // memory, cut to a buffer's worth, the way a sound goes: what would otherwise slow the first
    // sound alone is done here, unheard. That is the decoder's first use (libsndfile's set-up
    // and code paged in), the audio thread's first heap for a sound's file and samples (some
    // hundred kilobytes), and the stream's first data. A sound asked for while that silence
    // plays cuts it off as it would any sound.
    void prepare() {
        if (device().isNull() || playing_) return;
        playing_ = true;
        prepare_output();
        go_on();
    }

    // Starts the file and returns at once, cutting off the sound still playing. Opening a stream
    // can run the thread's events, and with them the next sound's play: that one waits until
    // this one is under way, and then cuts it off, so the later sound is always the one heard.
    void play(const std::string& native_path) {
        next_ = native_path;
        if (playing_) return;
        playing_ = true;
        go_on();
    }

    // Closes the output. Asked for while a stream opens (its events run the stop's request),
    // it is done once the opening is over: closing then would delete the stream being opened,
    // or the one that opening is replacing, under the code still using it.
    void close() {
        if (playing_) {
            close_asked_ = true;
            return;
        }
        if (sink_) sink_->stop();
        sink_.reset();
        feed_.set(QByteArray());
    }

private:
    // The sounds asked for meanwhile, the last first, then a close asked for meanwhile.
    void go_on() {
        while (!close_asked_ && next_) start(*std::exchange(next_, std::nullopt));
        next_.reset();
        playing_ = false;
        if (std::exchange(close_asked_, false)) close();
    }

    void prepare_output() {
        open(usual_format());
        if (!sink_) return;
        std::optional<platform::WavePcm> wave = platform::decode_sound(silent_wave());
        if (!wave) return;
        Pcm pcm = to_pcm(*wave);
        wave.reset();
        pcm.samples.truncate(pcm.format.bytesForDuration(BUFFER_US + FEED_US));
        play_pcm(std::move(pcm));
    }

    void start(const std::string& native_path) {
        feed_.set(QByteArray());
        const bool sounding = holds_sound();
        if (native_path.empty()) {
            if (sounding) open(sink_format_);
            return;
        }
        std::optional<Pcm> pcm = load(native_path);
        // Without an audio device there is nothing to play into; the game goes on silently.
        if (!pcm || device().isNull()) {
            if (sounding) open(sink_format_);
            return;
        }
        play_pcm(std::move(*pcm));
    }

    void play_pcm(Pcm pcm) {
        // What the stream holds of a sound still playing goes with the stream: a new one is
        // opened for the new sound.
        if (!sink_ || sink_format_ != pcm.format || holds_sound()) open(pcm.format);
        if (!sink_) return;
        // After running dry the stream starts again only once it holds a buffer's worth, so a
        // shorter sound is made up to that with silence.
        const qsizetype least = pcm.format.bytesForDuration(BUFFER_US + FEED_US);
        if (pcm.samples.size() < least) pcm.samples.append(least - pcm.samples.size(), '\0');
        feed_.set(std::move(pcm.samples));
    }

    // Whether the stream still holds samples of a sound.
    bool holds_sound() const { return sink_ && sink_->bytesFree() < sink_->bufferSize(); }

    const QAudioDevice& device() {
        // Without a device it is looked for again at the next sound: a sound server may start
        // later.
        if (device_.isNull()) device_ = QMediaDevices::defaultAudioOutput();
        return device_;
    }
    // Opens a stream of the format, then closes the one before: the device always has a stream,
    // so the sound server never sees it go idle (which the audio backend answers with a query of
    // the device that its client library then holds).
    void open(const QAudioFormat& format) {
        auto sink = std::make_unique<QAudioSink>(device_, format);
        sink->setBufferSize(format.bytesForDuration(BUFFER_US));
        sink->start(&feed_);
        if (sink_) sink_->stop();
        sink_ = std::move(sink);
        sink_format_ = format;
        // A device that went away leaves the output in error: look it up afresh next time.
        if (sink_->error() == QAudio::OpenError) {
            sink_.reset();
            device_ = QAudioDevice();
        }
    }

    // The stream's buffer: long enough not to run dry between two feeds on a busy machine.
    static constexpr qint64 BUFFER_US = 250'000;
    // How often the output takes samples from the feed (Qt's PulseAudio output: every 20 ms).
    static constexpr qint64 FEED_US = 20'000;
    bool playing_ = false;             // inside play() or prepare(), a stream perhaps opening
    std::optional<std::string> next_;  // a sound asked for meanwhile
    bool close_asked_ = false;         // close() asked for meanwhile
    QAudioDevice device_;
    std::unique_ptr<QAudioSink> sink_;
    QAudioFormat sink_format_;
    Feed feed_{this};  // a child, so that it moves to the audio thread with the player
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

// Starts the audio thread and prepares the output there; returns at once. Needs the running
// QApplication; called once, before any other entry point.
extern "C" __attribute__((visibility("default"))) void zorven_sound_start() {
    if (audio != nullptr || QCoreApplication::instance() == nullptr) return;
    audio = new zorven::qt::Audio;
    audio->thread.setObjectName(QStringLiteral("zorven sound"));
    audio->player = new zorven::qt::Player;
    audio->player->moveToThread(&audio->thread);
    QObject::connect(&audio->thread, &QThread::finished, audio->player, &QObject::deleteLater);
    audio->thread.start();
    QMetaObject::invokeMethod(audio->player, &zorven::qt::Player::prepare, Qt::QueuedConnection);
}

// Starts the wave file at a native path in the audio thread and returns at once, cutting off the
// sound still playing; an empty path only stops it.
extern "C" __attribute__((visibility("default"))) void zorven_sound_play(const char* native_path) {
    if (audio == nullptr) return;
    zorven::qt::Player* player = audio->player;
    QMetaObject::invokeMethod(
        player,
        [player, path = std::string(native_path != nullptr ? native_path : "")] {
            player->play(path);
        },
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
    QMetaObject::invokeMethod(
        player,
        [player] {
            player->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (audio->thread.wait(QDeadlineTimer(10000))) delete audio;
    audio = nullptr;
}
