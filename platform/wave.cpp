#include "platform/wave.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zorven::platform {

namespace {

// A little-endian number of `bytes` bytes at `at`; the caller has checked that they are there.
std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

}  // namespace

int sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::UInt8:
            return 1;
        case SampleFormat::Int16:
            return 2;
        case SampleFormat::Int32:
        case SampleFormat::Float:
            return 4;
    }
    return 0;
}

std::optional<WavePcm> decode_wave(std::string_view b) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
    int tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0, align = 0;
    bool have_format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t avail = std::min(size, b.size() - body);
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
            WavePcm pcm;
            pcm.rate = static_cast<int>(rate);
            pcm.channels = channels;
            if (tag == 1 && bits == 8) {
                pcm.format = SampleFormat::UInt8;
            } else if (tag == 1 && bits == 16) {
                pcm.format = SampleFormat::Int16;
            } else if (tag == 1 && (bits == 24 || bits == 32)) {
                pcm.format = SampleFormat::Int32;
            } else if (tag == 3 && bits == 32) {
                pcm.format = SampleFormat::Float;
            } else {
                return std::nullopt;
            }
            const std::size_t frames = avail / align;
            if (frames == 0) return std::nullopt;
            const std::string_view samples = b.substr(body, frames * align);
            if (bits == 24) {
                // Widen each 24-bit sample to 32 bits, keeping its sign.
                pcm.samples.assign(frames * static_cast<std::size_t>(channels) * 4, '\0');
                for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
                    pcm.samples[4 * i + 1] = samples[3 * i];
                    pcm.samples[4 * i + 2] = samples[3 * i + 1];
                    pcm.samples[4 * i + 3] = samples[3 * i + 2];
                }
            } else {
                pcm.samples.assign(samples);
            }
            return pcm;
        }
        // Chunks are padded to an even length; a size past the end ends the walk.
        if (size > b.size() - body) break;
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace zorven::platform
