#include "platform/wave.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sndfile.h>
#include <vector>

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

// What the chunk walk finds for libsndfile: where a data chunk of size 0 has its size field
// (0: none), so that its samples can be given the rest of the file, and the frame count of a
// fact chunk (-1: none). The chunks are walked as decode_wave walks them.
struct Chunks {
    std::size_t unfinished_size_at = 0;
    long long fact_frames = -1;
};

Chunks walk_chunks(std::string_view b) {
    Chunks found;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fact" && size >= 4 && body + 4 <= b.size()) found.fact_frames = le(b, body, 4);
        if (id == "data") {
            if (size == 0 && body < b.size()) found.unfinished_size_at = at + 4;
            break;
        }
        if (size > b.size() - body) break;
        at = body + size + (size & 1);
    }
    return found;
}

// The file as libsndfile reads it: the bytes in memory, with at most one 4-byte field (the size
// of an unfinished data chunk) read as another value.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t pos = 0;
    std::size_t patch_at = 0;  // 0: no patch
    char patch[4] = {};
};

sf_count_t file_length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to = f->pos + offset;
    if (whence == SEEK_END) to = size + offset;
    if (to < 0 || to > size) return -1;
    f->pos = to;
    return to;
}

sf_count_t file_read(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    if (count <= 0 || f->pos >= size) return 0;
    const sf_count_t n = std::min(count, size - f->pos);
    const auto from = static_cast<std::size_t>(f->pos);
    std::memcpy(out, f->bytes.data() + from, static_cast<std::size_t>(n));
    if (f->patch_at != 0) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t at = f->patch_at + i;
            if (at >= from && at < from + static_cast<std::size_t>(n)) {
                static_cast<char*>(out)[at - from] = f->patch[i];
            }
        }
    }
    f->pos += n;
    return n;
}

sf_count_t file_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t file_tell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

struct CloseSndfile {
    void operator()(SNDFILE* s) const { sf_close(s); }
};

// Reads every frame libsndfile gives, as T (short or float), up to MAX_DECODED_BYTES.
template <typename T, typename Read>
std::string read_frames(SNDFILE* file, int channels, Read read) {
    constexpr sf_count_t BLOCK = 4096;
    std::vector<T> block(static_cast<std::size_t>(BLOCK) * static_cast<std::size_t>(channels));
    const std::size_t frame_bytes = sizeof(T) * static_cast<std::size_t>(channels);
    std::string out;
    for (;;) {
        const sf_count_t frames = read(file, block.data(), BLOCK);
        if (frames <= 0) break;
        const std::size_t room = (MAX_DECODED_BYTES - out.size()) / frame_bytes;
        const std::size_t take = std::min(static_cast<std::size_t>(frames), room);
        out.append(reinterpret_cast<const char*>(block.data()), take * frame_bytes);
        if (take < static_cast<std::size_t>(frames)) break;
    }
    return out;
}

std::optional<WavePcm> decode_with_sndfile(std::string_view b) {
    MemoryFile file{b};
    const Chunks chunks = walk_chunks(b);
    if (const std::size_t at = chunks.unfinished_size_at) {
        const auto rest = static_cast<std::uint32_t>(b.size() - (at + 4));
        for (int i = 0; i < 4; ++i) file.patch[i] = static_cast<char>((rest >> (8 * i)) & 0xFF);
        file.patch_at = at;
    }
    SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, CloseSndfile> sound(
        sf_open_virtual(&io, SFM_READ, &info, &file));
    if (!sound) return std::nullopt;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return std::nullopt;
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
        info.samplerate > 384000) {
        return std::nullopt;
    }
    WavePcm pcm;
    pcm.rate = info.samplerate;
    pcm.channels = info.channels;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            pcm.format = SampleFormat::Float;
            pcm.samples = read_frames<float>(sound.get(), info.channels, sf_readf_float);
            break;
        default:
            pcm.format = SampleFormat::Int16;
            pcm.samples = read_frames<short>(sound.get(), info.channels, sf_readf_short);
            break;
    }
    // A coder fills its last block; the fact chunk says how many frames are sound. It only ever
    // shortens the sound: a count past the samples is a damaged chunk.
    const std::size_t frame = static_cast<std::size_t>(sample_bytes(pcm.format) * pcm.channels);
    const int coding = info.format & SF_FORMAT_SUBMASK;
    const bool block_coded =
        coding == SF_FORMAT_IMA_ADPCM || coding == SF_FORMAT_MS_ADPCM || coding == SF_FORMAT_GSM610;
    if (block_coded && chunks.fact_frames > 0 &&
        static_cast<unsigned long long>(chunks.fact_frames) < pcm.samples.size() / frame) {
        pcm.samples.resize(static_cast<std::size_t>(chunks.fact_frames) * frame);
    }
    if (pcm.samples.empty()) return std::nullopt;
    return pcm;
}

}  // namespace

std::optional<WavePcm> decode_sound(std::string_view b) {
    if (b.size() > MAX_WAVE_FILE_BYTES) return std::nullopt;
    // Only waves reach libsndfile, which would otherwise take any format it knows.
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
    if (std::optional<WavePcm> pcm = decode_with_sndfile(b)) return pcm;
    return decode_wave(b);
}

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
