// SPDX-License-Identifier: MIT
// Synthesises the program's own default sounds: TADA.WAV (a short rising fanfare), DING.WAV (one
// bell), CHORD.WAV (a chord) and CHIMES.WAV (a chime). Each is 16-bit PCM mono, under a second,
// starts and ends at silence and peaks well below full scale. Usage: zorven_soundgen OUTPUT_DIR
//
// Everything is additive synthesis of sines with smooth envelopes, computed in double precision
// and written in one pass, so the output is the same on every machine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double PEAK = 0.5;        // -6 dBFS: clearly audible, never harsh
constexpr double FADE_OUT = 0.060;  // seconds of smooth fade that end every file in silence

using Buffer = std::vector<double>;

// One sinusoidal component of a tone: frequency ratio to the note, level, and decay time
// constant in seconds (0 = sustained).
struct Partial {
    double ratio;
    double level;
    double decay;
};

// A raised-cosine ramp from 0 to 1 over `length` seconds: the smooth edge of every envelope.
double ramp(double t, double length) {
    if (t <= 0.0) return 0.0;
    if (t >= length) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * t / length);
}

// Adds one note: partials over `freq`, starting at `start`, with a smooth attack; a `hold` > 0
// ends the note with a smooth release of `release` seconds after it. Vibrato depth is relative.
void add_note(Buffer& out, double start, double freq, const std::vector<Partial>& partials,
              double attack, double hold, double release, double level,
              double vibrato_depth = 0.0) {
    const auto first = static_cast<std::size_t>(start * RATE);
    for (std::size_t i = first; i < out.size(); ++i) {
        const double t = static_cast<double>(i - first) / RATE;
        double env = ramp(t, attack);
        if (hold > 0.0) {
            if (t >= hold + release) break;
            if (t > hold) env *= 1.0 - ramp(t - hold, release);
        }
        // Vibrato (5.5 Hz) fades in after the attack, as a player would add it to a held note.
        constexpr double rate = 5.5;
        const double w = 2.0 * std::numbers::pi * rate;
        const double bend = vibrato_depth * ramp(t, 0.15) * (1.0 - std::cos(w * t)) / w;
        const double phase = 2.0 * std::numbers::pi * freq * (t + bend);
        double v = 0.0;
        for (const Partial& p : partials) {
            if (freq * p.ratio >= RATE / 2.0 * 0.9) continue;  // keep well below Nyquist
            const double decay = p.decay > 0.0 ? std::exp(-t / p.decay) : 1.0;
            v += p.level * decay * std::sin(p.ratio * phase);
        }
        out[i] += level * env * v;
    }
}

// Fades the end to exact silence and scales the whole sound to the common peak.
void finish(Buffer& out) {
    const double length = static_cast<double>(out.size()) / RATE;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        out[i] *= 1.0 - ramp(t - (length - FADE_OUT), FADE_OUT);
    }
    out.back() = 0.0;
    double peak = 0.0;
    for (double v : out) peak = std::max(peak, std::abs(v));
    if (peak > 0.0) {
        for (double& v : out) v *= PEAK / peak;
    }
}

// A bright brass-like voice: a full harmonic series, softer with height.
std::vector<Partial> brass() {
    std::vector<Partial> ps;
    for (int n = 1; n <= 8; ++n) ps.push_back({double(n), 1.0 / std::pow(n, 1.3), 0.0});
    return ps;
}

// A struck voice with harmonic partials whose upper ones die away first: a soft keyboard.
std::vector<Partial> keys() {
    std::vector<Partial> ps;
    for (int n = 1; n <= 6; ++n) ps.push_back({double(n), 1.0 / std::pow(n, 1.6), 0.55 / n});
    return ps;
}

// A small bell: the inharmonic partials of a struck bar, higher ones decaying faster.
std::vector<Partial> bell(double ring) {
    return {{1.0, 1.0, ring},
            {2.0, 0.25, ring * 0.55},
            {2.756, 0.45, ring * 0.45},
            {4.07, 0.15, ring * 0.3},
            {5.404, 0.12, ring * 0.22}};
}

double note(int semitones_from_a4) {
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// Three quick rising notes and a held major chord with a little vibrato.
Buffer tada() {
    Buffer out(static_cast<std::size_t>(0.86 * RATE), 0.0);
    const auto b = brass();
    const double step = 0.11;
    add_note(out, 0 * step, note(-2), b, 0.012, step, 0.03, 0.8);  // G4
    add_note(out, 1 * step, note(3), b, 0.012, step, 0.03, 0.8);   // C5
    add_note(out, 2 * step, note(7), b, 0.012, step, 0.03, 0.8);   // E5
    for (int n : {3, 7, 10}) {                                     // C5 E5 G5
        add_note(out, 3 * step, note(n), b, 0.02, 0.3, 0.17, 0.6, 0.004);
    }
    finish(out);
    return out;
}

// One bell struck once, ringing out.
Buffer ding() {
    Buffer out(static_cast<std::size_t>(0.9 * RATE), 0.0);
    add_note(out, 0.0, note(15), bell(0.3), 0.004, 0.0, 0.0, 1.0);  // C6
    finish(out);
    return out;
}

// A major chord over an octave, struck together and left to die away.
Buffer chord() {
    Buffer out(static_cast<std::size_t>(0.9 * RATE), 0.0);
    const auto k = keys();
    for (int n : {-9, -5, -2, 3}) {  // C4 E4 G4 C5
        add_note(out, 0.0, note(n), k, 0.008, 0.0, 0.0, 1.0);
    }
    finish(out);
    return out;
}

// Four bells rising one after the other, each still ringing when the next is struck.
Buffer chimes() {
    Buffer out(static_cast<std::size_t>(0.95 * RATE), 0.0);
    const int tones[] = {10, 15, 19, 22};  // G5 C6 E6 G6
    for (int i = 0; i < 4; ++i) {
        add_note(out, 0.15 * i, note(tones[i]), bell(0.35), 0.004, 0.0, 0.0, 1.0 - 0.1 * i);
    }
    finish(out);
    return out;
}

void put16(std::ofstream& f, std::uint16_t v) {
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    f.write(b, 2);
}
void put32(std::ofstream& f, std::uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
    f.write(b, 4);
}

// Writes a canonical 44-byte-header RIFF WAVE file, little-endian whatever the host.
bool write_wav(const std::filesystem::path& path, const Buffer& samples) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + data_bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, RATE);
    put32(f, RATE * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, data_bytes);
    for (double v : samples) {
        const double clamped = std::clamp(v, -1.0, 1.0);
        put16(f,
              static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))));
    }
    return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const struct {
        const char* name;
        Buffer (*make)();
    } sounds[] = {
        {"TADA.WAV", tada}, {"DING.WAV", ding}, {"CHORD.WAV", chord}, {"CHIMES.WAV", chimes}};
    for (const auto& s : sounds) {
        if (!write_wav(dir / s.name, s.make())) {
            std::fprintf(stderr, "zorven_soundgen: cannot write %s\n", (dir / s.name).c_str());
            return 1;
        }
    }
    return 0;
}
