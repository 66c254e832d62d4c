#pragma once
// What the sound tests share: whether a PulseAudio server answers, and test tones written as
// wave files.

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace zorven::testing {

inline bool pulse_answers() {
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForStarted(5000) && p.waitForFinished(10000) &&
           p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes a 16-bit mono sine at 44.1 kHz of the given length and amplitude with 10 ms fades, its
// directory made first.
inline void write_tone(const std::filesystem::path& path, double freq, double seconds,
                       double amplitude) {
    const int rate = 44100;
    const auto n = static_cast<std::uint32_t>(seconds * rate);
    std::string b = "RIFF";
    const auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(36 + 2 * n, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(2 * n, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01});
        const double v = amplitude * fade * std::sin(2.0 * std::numbers::pi * freq * t);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << b;
}

}  // namespace zorven::testing
