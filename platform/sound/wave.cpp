// SPDX-License-Identifier: MIT
#include "platform/sound/wave.h"

#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sndfile.h>
#include <unistd.h>
#include <utility>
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

// The chunks of a wave that libsndfile is shown, found by a walk as decode_wave walks them:
// the format chunk's body, a fact chunk's frame count (-1: none) and the samples of the data
// chunk. A data size past the end of the file stands for the rest of the file, and a data size
// of 0 (a recording never finished) for the rest up to the chunks that follow the samples, if any.
struct Chunks {
    std::string_view format;
    long long fact_frames = -1;
    std::string_view data;
    bool found = false;  // a format chunk and then a data chunk
};

// A format chunk can be no longer: the longest real one (Microsoft ADPCM with its coefficients,
// or the extensible format) is some tens of bytes.
constexpr std::size_t MAX_FORMAT_BYTES = 1024;

// Whether a chunk of this kind follows the samples in waves that recorders and editors write:
// text, cue points, loops, broadcast and ID3 tags, padding.
bool trailing_kind(std::string_view b, std::size_t at) {
    switch (le(b, at, 4)) {
        case 0x5453494C:  // "LIST"
        case 0x4B4E554A:  // "JUNK"
        case 0x6B6E756A:  // "junk"
        case 0x20444150:  // "PAD "
        case 0x74636166:  // "fact"
        case 0x20657563:  // "cue "
        case 0x6C706D73:  // "smpl"
        case 0x74736E69:  // "inst"
        case 0x74786562:  // "bext"
        case 0x20336469:  // "id3 "
        case 0x20334449:  // "ID3 "
        case 0x4C4D5869:  // "iXML"
        case 0x64696361:  // "acid"
        case 0x74736C70:  // "plst"
        case 0x50534944:  // "DISP"
        case 0x4B414550:  // "PEAK"
        case 0x584D505F:  // "_PMX"
        case 0x74726163:  // "cart"
            return true;
        default:
            return false;
    }
}

// Where the samples of a data chunk whose size is 0 end: at the first even offset from which
// the rest of the file is chunks of those kinds, each whole, one after the other, up to the last
// byte (the last one's pad byte may be missing), since a recorder that never came back to write
// the size may still have written those; else at the end of the file. Each offset is walked
// from at most once: a walk that reaches an offset an earlier walk passed fails as that did.
std::size_t unsized_data_end(std::string_view b, std::size_t body) {
    std::vector<bool> passed((b.size() - body) / 2 + 1, false);
    for (std::size_t start = body; start + 8 <= b.size(); start += 2) {
        for (std::size_t at = start; at + 8 <= b.size() && trailing_kind(b, at);) {
            if (passed[(at - body) / 2]) break;
            passed[(at - body) / 2] = true;
            const std::size_t end = at + 8 + le(b, at + 4, 4);
            if (end > b.size()) break;
            if (end == b.size() || end + ((end - at) & 1) == b.size()) return start;
            at = end + ((end - at) & 1);
        }
    }
    return b.size();
}

Chunks walk_chunks(std::string_view b) {
    Chunks c;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t avail = b.size() - body;
        if (id == "data") {
            if (c.format.empty()) break;
            if (size == 0) {
                c.data = b.substr(body, unsized_data_end(b, body) - body);
            } else {
                c.data = b.substr(body, size > avail ? avail : size);
            }
            // libsndfile 1.2 can loop for ever on a data chunk of odd length whose samples look
            // like a chunk; no coder's block ends on an odd byte but 8-bit mono's, whose last
            // sample a player would not miss.
            c.data = c.data.substr(0, c.data.size() & ~std::size_t{1});
            c.found = true;
            break;
        }
        if (size > avail) break;
        if (id == "fmt " && size >= 16 && size <= MAX_FORMAT_BYTES) c.format = b.substr(body, size);
        if (id == "fact" && size >= 4) c.fact_frames = le(b, body, 4);
        at = body + size + (size & 1);
    }
    return c;
}

// The wave as libsndfile reads it: a header of our own making, holding only the format (and
// fact) chunk, followed by the samples of the data chunk, straight from the file's bytes. No
// other chunk of the file reaches libsndfile's parser (whose walk of a damaged LIST chunk can
// loop for ever), and the data chunk's size is the one found above.
struct MemoryFile {
    std::string header;
    std::string_view data;
    sf_count_t pos = 0;
    sf_count_t size() const { return static_cast<sf_count_t>(header.size() + data.size()); }
};

MemoryFile memory_file(const Chunks& c) {
    std::string h;
    const auto put32 = [&h](std::size_t v) {
        for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::size_t format_chunk = 8 + c.format.size() + (c.format.size() & 1);
    const std::size_t fact_chunk = c.fact_frames >= 0 ? 12 : 0;
    h += "RIFF";
    put32(4 + format_chunk + fact_chunk + 8 + c.data.size());
    h += "WAVEfmt ";
    put32(c.format.size());
    h += c.format;
    if (c.format.size() & 1) h += '\0';
    if (c.fact_frames >= 0) {
        h += "fact";
        put32(4);
        put32(static_cast<std::size_t>(c.fact_frames));
    }
    h += "data";
    put32(c.data.size());
    return MemoryFile{std::move(h), c.data};
}

sf_count_t file_length(void* user) {
    return static_cast<MemoryFile*>(user)->size();
}

sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to = f->pos + offset;
    if (whence == SEEK_END) to = f->size() + offset;
    if (to < 0 || to > f->size()) return -1;
    f->pos = to;
    return to;
}

sf_count_t file_read(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->pos >= f->size()) return 0;
    const auto n = static_cast<std::size_t>(std::min(count, f->size() - f->pos));
    auto* to = static_cast<char*>(out);
    auto from = static_cast<std::size_t>(f->pos);
    std::size_t done = 0;
    if (from < f->header.size()) {
        done = std::min(n, f->header.size() - from);
        std::memcpy(to, f->header.data() + from, done);
        from += done;
    }
    if (done < n) std::memcpy(to + done, f->data.data() + (from - f->header.size()), n - done);
    f->pos += static_cast<sf_count_t>(n);
    return static_cast<sf_count_t>(n);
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

// Whether a decoding is to give up now, and why; once it has, it stays given up.
struct Stop {
    const DecodeBounds& bounds;
    bool stopped = false;
    SoundProblem why = SoundProblem::none;
    bool now() {
        if (stopped) return true;
        if (bounds.cut_off && bounds.cut_off()) {
            why = SoundProblem::cut_off;
        } else if (std::chrono::steady_clock::now() >= bounds.deadline) {
            why = SoundProblem::too_slow;
        }
        stopped = why != SoundProblem::none;
        return stopped;
    }
};

// Reads every frame libsndfile gives, as T (short or float), up to MAX_DECODED_BYTES; nothing
// when the bounds stop it.
template <typename T, typename Read>
std::string read_frames(SNDFILE* file, int channels, Read read, Stop& stop) {
    constexpr sf_count_t BLOCK = 4096;
    std::vector<T> block(static_cast<std::size_t>(BLOCK) * static_cast<std::size_t>(channels));
    const std::size_t frame_bytes = sizeof(T) * static_cast<std::size_t>(channels);
    std::string out;
    for (;;) {
        if (stop.now()) return {};
        const sf_count_t frames = read(file, block.data(), BLOCK);
        if (frames <= 0) break;
        const std::size_t room = (MAX_DECODED_BYTES - out.size()) / frame_bytes;
        const std::size_t take = std::min(static_cast<std::size_t>(frames), room);
        out.append(reinterpret_cast<const char*>(block.data()), take * frame_bytes);
        if (take < static_cast<std::size_t>(frames)) break;
    }
    return out;
}

std::optional<WavePcm> decode_with_sndfile(std::string_view b, Stop& stop) {
    const Chunks chunks = walk_chunks(b);
    if (!chunks.found) return std::nullopt;
    MemoryFile file = memory_file(chunks);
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
            pcm.samples = read_frames<float>(sound.get(), info.channels, sf_readf_float, stop);
            break;
        default:
            pcm.format = SampleFormat::Int16;
            pcm.samples = read_frames<short>(sound.get(), info.channels, sf_readf_short, stop);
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

namespace {

std::optional<WavePcm> decode_bounded(std::string_view b, Stop& stop) {
    if (b.size() > MAX_WAVE_FILE_BYTES) return std::nullopt;
    // Only waves reach libsndfile, which would otherwise take any format it knows.
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
    std::optional<WavePcm> pcm = decode_with_sndfile(b, stop);
    // A decoding given up is not tried again: our own reader would only take as long.
    if (stop.stopped) return std::nullopt;
    if (pcm) return pcm;
    return decode_wave(b);
}

}  // namespace

std::optional<WavePcm> decode_sound(std::string_view b, const DecodeBounds& bounds) {
    Stop stop{bounds};
    return decode_bounded(b, stop);
}

SoundLoad load_sound(int fd, const DecodeBounds& bounds) {
    SoundLoad load;
    // A sound already replaced is not even read.
    if (bounds.cut_off && bounds.cut_off()) {
        load.problem = SoundProblem::cut_off;
        return load;
    }
    if (fd < 0) {
        load.problem = SoundProblem::unreadable;
        return load;
    }
    try {
        // A file over the limit is refused once the limit is read past.
        std::string bytes;
        const int error = read_from(fd, bytes, MAX_WAVE_FILE_BYTES);
        if (error == EFBIG) {
            load.problem = SoundProblem::too_large;
        } else if (error == ENOMEM) {
            load.problem = SoundProblem::no_memory;
        } else if (error != 0) {
            load.problem = SoundProblem::unreadable;
        } else {
            Stop stop{bounds};
            load.pcm = decode_bounded(bytes, stop);
            if (!load.pcm) load.problem = stop.stopped ? stop.why : SoundProblem::unreadable;
        }
    } catch (const std::bad_alloc&) {
        load.pcm.reset();
        load.problem = SoundProblem::no_memory;
    }
    return load;
}

SoundLoad load_sound(const std::string& native_path, const DecodeBounds& bounds) {
    // A directory, FIFO or device is no sound and is never opened (opening a FIFO would wait
    // for a writer).
    const OpenedFile file = open_for_reading(native_path);
    SoundLoad load = load_sound(file.fd, bounds);
    if (file.fd >= 0) ::close(file.fd);
    return load;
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
