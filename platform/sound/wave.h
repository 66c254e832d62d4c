// SPDX-License-Identifier: MIT
#pragma once
// The wave decoding of the sound module, free of Qt so that it can be tested and fuzzed without
// an audio device: a RIFF WAVE file's bytes to PCM samples and their format. decode_sound is
// the step the module plays through (libsndfile, with our own reader behind it); decode_wave is
// our own reader alone.

#include <chrono>
#include <cstddef>
#include <functional>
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

// Larger files are not wave sounds of this game: they are refused unread.
constexpr std::size_t MAX_WAVE_FILE_BYTES = std::size_t{64} << 20;
// Decoding stops at this many bytes of samples (hours of sound), whatever the file promises.
constexpr std::size_t MAX_DECODED_BYTES = std::size_t{256} << 20;

// How long a wave may take to decode: a sound of this game decodes in milliseconds, and a file
// that takes longer (an hour of GSM takes seconds) would hold up the sounds after it.
constexpr std::chrono::milliseconds MAX_DECODE_TIME{1000};

// When a decoding gives up, checked between blocks of a few thousand frames: at the deadline, or
// as soon as cut_off says so (a newer sound is waiting, which replaces this one anyway).
struct DecodeBounds {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> cut_off;
};

// Decodes a RIFF WAVE file as the sound module plays it, with libsndfile: integer PCM of 8 to 32
// bits, 32- and 64-bit float, IMA and Microsoft ADPCM, µ-law, A-law and GSM 6.10, plain or
// extensible, whatever the block align says for PCM. Formats of up to 16 bits come out as Int16,
// wider ones as Float. A data size past the end of the file plays what is there, and a data
// size of 0 (a recording never finished) plays the samples that follow it up to the chunks
// that end the file (a LIST, cue or tag chunk and the like, whole, one after the other, up to
// its last byte), or to the end of the file when none do. libsndfile is shown the format, fact
// and data chunks alone, found by our own walk of the chunks (so odd-sized and damaged chunks
// elsewhere never reach its parser). A file it refuses is given to decode_wave, so that nothing
// that reader plays goes silent. Files over MAX_WAVE_FILE_BYTES, and anything that is not RIFF
// WAVE, are refused; so is a decoding that outlasts its bounds. Throws std::bad_alloc when
// memory runs out.
std::optional<WavePcm> decode_sound(std::string_view bytes, const DecodeBounds& bounds = {});

// Why a wave file gave no sound (no_thread: none at all, the player could not start).
enum class SoundProblem {
    none,        // it decoded
    unreadable,  // no regular file, a read error, or not a sound this player plays
    too_large,   // over MAX_WAVE_FILE_BYTES
    no_memory,   // memory ran out reading or decoding it
    too_slow,    // its decoding outlasted the deadline
    cut_off,     // a newer sound was asked for meanwhile
    no_thread,   // the player's thread could not start
};

struct SoundLoad {
    std::optional<WavePcm> pcm;
    SoundProblem problem = SoundProblem::none;
};

// Reads and decodes the wave file at a native path, as the sound module plays it: never more
// than MAX_WAVE_FILE_BYTES read, and the decoding within its bounds. Never throws for memory.
SoundLoad load_sound(const std::string& native_path, const DecodeBounds& bounds);
// The same from a file already open for reading, from its offset (unreadable for -1); the
// descriptor stays open.
SoundLoad load_sound(int fd, const DecodeBounds& bounds);

// Our own reader: decodes a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float
// samples, plain or in the extensible format. A data chunk cut short by the end of the file plays
// as far as it goes. Anything else is not a sound this player plays.
std::optional<WavePcm> decode_wave(std::string_view bytes);

}  // namespace zorven::platform
