// SPDX-License-Identifier: MIT
// Fuzzes the sound module's decoding step as the game calls it on a file's bytes (decode_sound:
// libsndfile from memory, our own reader behind it; no audio device). Any bytes must decode
// without a crash, leak or undefined behaviour; a sound that decodes has a format the player
// knows, whole frames only, no more than the decoding bound, and decodes the same again from a
// plain wave file rebuilt of its own format and samples.

#include "platform/sound/wave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zorven::platform;

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A plain RIFF WAVE file of the decoded sound: a 16-byte format chunk, then the data chunk.
std::string rebuilt(const WavePcm& pcm) {
    const int bits = 8 * sample_bytes(pcm.format);
    const int tag = pcm.format == SampleFormat::Float ? 3 : 1;
    const auto align = static_cast<std::uint32_t>(pcm.channels * bits / 8);
    std::string f = "RIFF";
    put(f, static_cast<std::uint32_t>(36 + pcm.samples.size()), 4);
    f += "WAVEfmt ";
    put(f, 16, 4);
    put(f, static_cast<std::uint32_t>(tag), 2);
    put(f, static_cast<std::uint32_t>(pcm.channels), 2);
    put(f, static_cast<std::uint32_t>(pcm.rate), 4);
    put(f, static_cast<std::uint32_t>(pcm.rate) * align, 4);
    put(f, align, 2);
    put(f, static_cast<std::uint32_t>(bits), 2);
    f += "data";
    put(f, static_cast<std::uint32_t>(pcm.samples.size()), 4);
    return f + pcm.samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto pcm = decode_sound(bytes);
    if (!pcm) return 0;

    if (pcm->channels < 1 || pcm->channels > 8 || pcm->rate < 1000 || pcm->rate > 384000) {
        std::abort();
    }
    const std::size_t frame = static_cast<std::size_t>(pcm->channels) *
                              static_cast<std::size_t>(sample_bytes(pcm->format));
    if (frame == 0 || pcm->samples.empty() || pcm->samples.size() % frame != 0 ||
        pcm->samples.size() > MAX_DECODED_BYTES) {
        std::abort();
    }

    // libsndfile gives 16-bit or float samples, which a plain file of the same kind gives back
    // exactly; the 8- and 32-bit integers of our own reader come back from our own reader.
    const std::string again_file = rebuilt(*pcm);
    const bool own = pcm->format == SampleFormat::UInt8 || pcm->format == SampleFormat::Int32;
    const auto again = own ? decode_wave(again_file) : decode_sound(again_file);
    if (!again || again->format != pcm->format || again->rate != pcm->rate ||
        again->channels != pcm->channels || again->samples != pcm->samples) {
        std::abort();
    }
    return 0;
}
