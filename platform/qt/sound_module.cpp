// The sound module: real wave playback through Qt Multimedia, in a shared module of its own that
// the game loads only when its first sound plays, so that the audio libraries are not loaded at
// start-up. It needs nothing of the game but the running QApplication, and exports one entry point.

#include "platform/wave.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The wave file is read here and decoded by platform/wave, and its samples go straight to one
// QAudioSink. QSoundEffect is not used: its shared loader waits, on the GUI thread, for any earlier
// file that never finishes loading (an empty or truncated wave file does that), which would freeze
// the game at the next sound; and its cache would go on playing the old contents of a file the
// editor has since copied over.

namespace zorven::qt {
namespace {

// Larger files are not wave sounds of this game; reading one must not stall a move.
constexpr std::uintmax_t MAX_FILE_BYTES = 64u << 20;

// The samples and their format as the audio output takes them.
struct Pcm {
    QAudioFormat format;
    QByteArray samples;
};

std::optional<Pcm> decode(const QByteArray& bytes) {
    const std::optional<platform::WavePcm> wave =
        platform::decode_wave(std::string_view(bytes.constData(), bytes.size()));
    if (!wave) return std::nullopt;
    QAudioFormat format;
    format.setSampleRate(wave->rate);
    format.setChannelCount(wave->channels);
    switch (wave->format) {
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
               QByteArray(wave->samples.data(), static_cast<qsizetype>(wave->samples.size()))};
}

// Reads a regular file whole; a directory, FIFO or device is no sound (opening a FIFO would
// wait for a writer).
std::optional<QByteArray> read_file(const std::string& native_path) {
    std::error_code ec;
    const std::filesystem::path path(native_path);
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_FILE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<qsizetype>(in.gcount()));
    return bytes;
}

// The sound playing or last played: its output and the samples it reads from.
struct Playing {
    QPointer<QAudioSink> sink;
    QPointer<QBuffer> samples;
};

Playing& playing() {
    static Playing p;
    return p;
}

// Starts the file and returns at once; the output plays in the audio system's own thread.
void play(const std::string& native_path) {
    // One sound at a time: the one still playing is cut off first.
    Playing& p = playing();
    if (p.sink) p.sink->stop();
    delete p.sink.data();
    delete p.samples.data();

    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    const std::optional<QByteArray> bytes = read_file(native_path);
    if (!bytes) return;
    std::optional<Pcm> pcm = decode(*bytes);
    if (!pcm) return;
    // Without an audio device there is nothing to play into; the game goes on silently.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;

    auto* samples = new QBuffer(app);
    samples->setData(pcm->samples);
    samples->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, pcm->format, app);
    sink->start(samples);
    p = {sink, samples};
}

}  // namespace
}  // namespace zorven::qt

// Starts the wave file at a native path and returns at once, cutting off the sound still playing;
// an empty path only stops it. Sounds started while no QApplication exists play nothing.
extern "C" __attribute__((visibility("default"))) void zorven_sound_play(const char* native_path) {
    zorven::qt::play(native_path != nullptr ? native_path : "");
}
