// SPDX-License-Identifier: MIT
// Writes the seed corpus of the wave decoding fuzzer into a directory: short files of every
// format the player takes, written by libsndfile (PCM 8, 16, 24 and 32 bits, 32- and 64-bit
// float, IMA and Microsoft ADPCM, µ-law, A-law, GSM 6.10, mono and stereo, plain and
// extensible), and files of our own making: an odd-sized chunk before the data, a data chunk
// cut short, a data size of 0, a block align that does not match the format, and a file that
// is no sound.

#include "fuzz/seed_main.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sndfile.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    put(c, static_cast<std::uint32_t>(body.size()), 4);
    c += body;
    if (body.size() % 2 != 0) c += '\0';
    return c;
}

std::string format(int tag, int channels, int rate, int bits, int align) {
    std::string f;
    put(f, static_cast<std::uint32_t>(tag), 2);
    put(f, static_cast<std::uint32_t>(channels), 2);
    put(f, static_cast<std::uint32_t>(rate), 4);
    put(f, static_cast<std::uint32_t>(rate * align), 4);
    put(f, static_cast<std::uint32_t>(align), 2);
    put(f, static_cast<std::uint32_t>(bits), 2);
    return chunk("fmt ", f);
}

std::string wave(const std::string& chunks) {
    std::string f = "RIFF";
    put(f, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return f + "WAVE" + chunks;
}

std::string samples(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 37) & 0xFF);
    return s;
}

// A short tone written by libsndfile in one format; empty if it cannot write it.
std::string written(const std::filesystem::path& path, int format, int channels, int rate,
                    int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr) return {};
    std::vector<short> tone(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i / static_cast<std::size_t>(channels)) / rate;
        tone[i] = static_cast<short>(12000 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    sf_writef_short(out, tone.data(), frames);
    sf_close(out);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<zorven::fuzz::Seeds> wave_seeds(const std::filesystem::path& dir) {
    zorven::fuzz::Seeds seeds;
    const struct {
        const char* name;
        int format, channels, rate, frames;
    } coded[] = {
        {"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 200},
        {"s16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 200},
        {"s24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 150},
        {"s32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 96000, 200},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 100},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 22050, 100},
        {"ima_adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050, 1200},
        {"ms_adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 22050, 1200},
        {"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, 8000, 400},
        {"alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, 400},
        {"gsm610", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000, 960},
        {"ext16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 200},
        {"ext_float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 48000, 100},
    };
    const std::filesystem::path scratch = dir / ".written.wav";
    for (const auto& c : coded) {
        std::string bytes = written(scratch, c.format, c.channels, c.rate, c.frames);
        if (bytes.empty()) {
            std::fprintf(stderr, "libsndfile cannot write %s\n", c.name);
            return std::nullopt;
        }
        seeds.emplace_back(std::string(c.name) + ".wav", bytes);
        // The same with its data size 0, and cut in the middle of its data.
        if (const std::size_t at = bytes.find("data"); at != std::string::npos) {
            std::string unfinished = bytes;
            unfinished.replace(at + 4, 4, std::string(4, '\0'));
            seeds.emplace_back(std::string(c.name) + "_size0.wav", unfinished);
            seeds.emplace_back(std::string(c.name) + "_cut.wav",
                               bytes.substr(0, at + 8 + (bytes.size() - at - 8) / 2 + 1));
        }
    }
    std::filesystem::remove(scratch);

    seeds.emplace_back("list_first.wav",
                       wave(chunk("LIST", "INFOISFT\x03\0\0\0zo"s) + format(1, 1, 11025, 16, 2) +
                            chunk("data", samples(20))));
    seeds.emplace_back("odd_chunk.wav", wave(chunk("junk", "abc"s) + format(1, 1, 8000, 16, 2) +
                                             chunk("data", samples(40))));
    seeds.emplace_back("align_mono_for_stereo.wav",
                       wave(format(1, 2, 8000, 16, 2) + chunk("data", samples(64))));
    seeds.emplace_back("not_a_sound.wav", "RIFF\x04\0\0\0AVI "s);
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    return zorven::fuzz::write_seeds(argc, argv, wave_seeds);
}
