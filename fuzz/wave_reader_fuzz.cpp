// Fuzzes the wave reader of the sound module (no audio device: only the decoding). Any bytes
// must decode without a crash or undefined behaviour; a sound that decodes has a format the
// player knows, whole frames only, no more samples than the file holds (24-bit samples widened
// to 32), and decodes the same again from a file rebuilt of its own format and samples.

#include "platform/wave.h"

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
    const auto pcm = decode_wave(bytes);
    if (!pcm) return 0;

    if (pcm->channels < 1 || pcm->channels > 8 || pcm->rate < 1000 || pcm->rate > 384000) {
        std::abort();
    }
    const std::size_t frame = static_cast<std::size_t>(pcm->channels) *
                              static_cast<std::size_t>(sample_bytes(pcm->format));
    if (frame == 0 || pcm->samples.empty() || pcm->samples.size() % frame != 0) std::abort();
    // Each 3 bytes of a 24-bit file become 4; nothing else grows.
    if (pcm->samples.size() > size / 3 * 4) std::abort();

    const auto again = decode_wave(rebuilt(*pcm));
    if (!again || again->format != pcm->format || again->rate != pcm->rate ||
        again->channels != pcm->channels || again->samples != pcm->samples) {
        std::abort();
    }
    return 0;
}
