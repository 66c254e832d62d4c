// The sound module: real wave playback through Qt Multimedia, in a shared module of its own that
// the game loads only when its first sound plays, so that the audio libraries are not loaded at
// start-up. It needs nothing of the game but the running QApplication, and exports one entry point.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

// The wave file is read and decoded here, and its samples go straight to one QAudioSink.
// QSoundEffect is not used: its shared loader waits, on the GUI thread, for any earlier file
// that never finishes loading (an empty or truncated wave file does that), which would freeze
// the game at the next sound; and its cache would go on playing the old contents of a file the
// editor has since copied over.

namespace zorven::qt {
namespace {

// Larger files are not wave sounds of this game; reading one must not stall a move.
constexpr std::uintmax_t MAX_FILE_BYTES = 64u << 20;

struct Pcm {
    QAudioFormat format;
    QByteArray samples;
};

std::uint32_t le(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Decodes a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples,
// plain or in the extensible format. A data chunk cut short by the end of the file plays as
// far as it goes. Anything else is not a sound this player plays.
std::optional<Pcm> decode_wave(const QByteArray& b) {
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return std::nullopt;
    int tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0, align = 0;
    bool have_format = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = le(b, at + 4, 4);
        const qsizetype body = at + 8;
        const qsizetype avail = std::min<qsizetype>(size, b.size() - body);
        if (id == "fmt " && avail >= 16) {
            tag = static_cast<int>(le(b, body, 2));
            channels = static_cast<int>(le(b, body + 2, 2));
            rate = le(b, body + 4, 4);
            align = le(b, body + 12, 2);
            bits = static_cast<int>(le(b, body + 14, 2));
            // The extensible format names the real one in the first two bytes of its GUID.
            if (tag == 0xFFFE && avail >= 26) tag = static_cast<int>(le(b, body + 24, 2));
            have_format = true;
        } else if (id == "data" && have_format) {
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return std::nullopt;
            if (align != static_cast<std::uint32_t>(channels * bits / 8)) return std::nullopt;
            QAudioFormat format;
            format.setSampleRate(static_cast<int>(rate));
            format.setChannelCount(channels);
            if (tag == 1 && bits == 8) {
                format.setSampleFormat(QAudioFormat::UInt8);
            } else if (tag == 1 && bits == 16) {
                format.setSampleFormat(QAudioFormat::Int16);
            } else if (tag == 1 && (bits == 24 || bits == 32)) {
                format.setSampleFormat(QAudioFormat::Int32);
            } else if (tag == 3 && bits == 32) {
                format.setSampleFormat(QAudioFormat::Float);
            } else {
                return std::nullopt;
            }
            const qsizetype frames = avail / align;
            if (frames == 0) return std::nullopt;
            QByteArray samples = b.mid(body, frames * align);
            if (bits == 24) {
                // Widen each 24-bit sample to 32 bits, keeping its sign.
                QByteArray wide(frames * channels * 4, '\0');
                for (qsizetype i = 0; i < frames * channels; ++i) {
                    wide[4 * i + 1] = samples[3 * i];
                    wide[4 * i + 2] = samples[3 * i + 1];
                    wide[4 * i + 3] = samples[3 * i + 2];
                }
                samples = wide;
            }
            return Pcm{format, samples};
        }
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    return std::nullopt;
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
    std::optional<Pcm> pcm = decode_wave(*bytes);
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
