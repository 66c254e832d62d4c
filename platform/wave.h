#pragma once
// The wave file reader of the sound module, free of Qt so that it can be tested and fuzzed
// without an audio device: a RIFF WAVE file's bytes to PCM samples and their format.

#include <optional>
#include <string>
#include <string_view>

namespace zorven::platform {

// How the samples are stored: 24-bit samples are widened to 32 bits.
enum class SampleFormat { UInt8, Int16, Int32, Float };

struct WavePcm {
    SampleFormat format = SampleFormat::Int16;
    int rate = 0;         // frames a second
    int channels = 0;     // interleaved in each frame
    std::string samples;  // whole frames only, little-endian
};

// The bytes of one sample of a format.
int sample_bytes(SampleFormat format);

// Decodes a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples,
// plain or in the extensible format. A data chunk cut short by the end of the file plays as
// far as it goes. Anything else is not a sound this player plays.
std::optional<WavePcm> decode_wave(std::string_view bytes);

}  // namespace zorven::platform
