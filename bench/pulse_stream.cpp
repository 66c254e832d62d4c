// SPDX-License-Identifier: MIT
// The sound benchmark's comparator: a PulseAudio stream of libpulse's own, opened once and kept
// open, that plays a 16-bit PCM wave file each time a line comes on its standard input. Usage:
//   pulse_stream WAVE    prints "ready" once the stream is open, then writes the file's samples
//                        to the stream at each line read; ends at the end of its input
// The stream has the sound module's buffer (250 ms), so that the two differ only in the way from
// the request to the sound server.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <string>

namespace {

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

struct Wave {
    pa_sample_spec sample_format{};  // rate, channels and sample type, as libpulse takes them
    std::string samples;
};

// A RIFF WAVE file of 16-bit integer PCM, its data chunk whole.
bool read_wave(const char* path, Wave& w) {
    std::ifstream in(path, std::ios::binary);
    const std::string b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        if (size > b.size() - at - 8) return false;
        if (id == "fmt " && size >= 16 && le(b, at + 8, 2) == 1 && le(b, at + 22, 2) == 16) {
            w.sample_format.format = PA_SAMPLE_S16LE;
            w.sample_format.channels = static_cast<std::uint8_t>(le(b, at + 10, 2));
            w.sample_format.rate = le(b, at + 12, 4);
            format = pa_sample_spec_valid(&w.sample_format) != 0;
        } else if (id == "data" && format) {
            w.samples = b.substr(at + 8, size);
            return !w.samples.empty();
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Wave wave;
    if (argc != 2 || !read_wave(argv[1], wave)) {
        std::fprintf(stderr, "usage: pulse_stream WAVE (16-bit PCM)\n");
        return 2;
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(250'000, &wave.sample_format));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "pulse_stream", PA_STREAM_PLAYBACK, nullptr,
                                      "comparator", &wave.sample_format, nullptr, &attr, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "pulse_stream: %s\n", pa_strerror(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (pa_simple_write(stream, wave.samples.data(), wave.samples.size(), &error) < 0) {
            std::fprintf(stderr, "pulse_stream: %s\n", pa_strerror(error));
            return 1;
        }
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    return 0;
}
