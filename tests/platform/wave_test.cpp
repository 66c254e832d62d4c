// SPDX-License-Identifier: MIT
// The sound module's wave decoding: libsndfile over every format the recorders of old packs
// wrote (files made by sox here), with what our own reader did well kept (a data size of 0 or
// past the end, odd chunks, extensible headers, any block align), and our own reader alone:
// every sample format it takes, 24-bit samples widened, a data chunk cut short played as far as
// whole frames go, and what is no such sound refused.

#include "platform/sound/wave.h"

#include "platform/paths.h"
#include "tests/platform/scratch_dir.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorven::platform {
namespace {

using namespace std::string_literals;

// Appends the low bytes of v to s, lowest first, whatever the byte order of the machine: 8000
// (0x1F40) in 2 bytes becomes 40 1F. bytes may be at most 4, the width of v; higher bits that do
// not fit are dropped.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds a chunk whose declared size need not match its body, which lets a case claim 0 or far too
// many bytes. The pad byte follows the real length of the body, not the size given. It is written
// as "\0"s because a plain "\0" would convert to an empty string.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t size) {
    std::string c = id;
    put(c, size, 4);
    return c + body + (body.size() % 2 != 0 ? "\0"s : ""s);
}
// The honest form: the declared size is the body's own length and leaves out the pad byte, so
// "abc" declares 3 and is followed by 4 bytes.
std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// Builds the format chunk from the values as given, without checking that they agree, so that
// cases can set a block align that contradicts channels and bits. A real_tag other than 0 adds the
// extension of an extensible header, which makes the body 40 bytes instead of 16.
std::string fmt(int tag, int channels, int rate, int bits, int align, int real_tag = 0) {
    std::string f;
    put(f, static_cast<std::uint32_t>(tag), 2);
    put(f, static_cast<std::uint32_t>(channels), 2);
    put(f, static_cast<std::uint32_t>(rate), 4);
    put(f, static_cast<std::uint32_t>(rate * align), 4);
    put(f, static_cast<std::uint32_t>(align), 2);
    put(f, static_cast<std::uint32_t>(bits), 2);
    if (real_tag != 0) {
        // The 22 is the number of extension bytes that follow: 2 + 4 + 2 + 14. It must change with
        // them.
        put(f, 22, 2);
        put(f, static_cast<std::uint32_t>(bits), 2);
        put(f, 3, 4);
        // The real format is carried by the first two bytes of the 16-byte sub-format. The other
        // 14 are filler, so a decoder has to go by these two alone to accept the extensible cases.
        put(f, static_cast<std::uint32_t>(real_tag), 2);
        f += std::string(14, '\x11');
    }
    return chunk("fmt ", f);
}

// The outer size counts the four letters of WAVE and all chunks, and stays right even where a
// chunk inside declares a wrong size.
std::string riff(const std::string& chunks) {
    std::string f = "RIFF";
    put(f, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return f + "WAVE" + chunks;
}

// A tone of 16-bit mono samples at 8000 frames a second.
std::string tone16(double freq, int frames) {
    std::string s;
    for (int i = 0; i < frames; ++i) {
        // Half of full scale gives a peak of 16384, which channel() turns back into 0.5, the value
        // the peak checks expect.
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * freq * i / 8000.0);
        put(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    return s;
}

// Channel c of decoded samples as numbers of full scale 1.
std::vector<double> channel(const WavePcm& pcm, int c) {
    // Samples lie interleaved: channel c starts c samples in, and each step skips one whole frame.
    // For 16-bit stereo, channel 1 is read at bytes 2, 6, 10 and so on. pcm.channels must be at
    // least 1, or the step would be zero and the loop would not end, so the tests assert the
    // channel count before they call this.
    const std::size_t width = static_cast<std::size_t>(sample_bytes(pcm.format));
    const std::size_t frame = width * static_cast<std::size_t>(pcm.channels);
    std::vector<double> out;
    for (std::size_t at = width * static_cast<std::size_t>(c); at + width <= pcm.samples.size();
         at += frame) {
        const char* p = pcm.samples.data() + at;
        switch (pcm.format) {
            case SampleFormat::UInt8:
                // Unsigned 8-bit sound rests at 128: byte 0 becomes -1, 128 becomes 0 and 255
                // becomes about 0.992.
                out.push_back((static_cast<std::uint8_t>(*p) - 128) / 128.0);
                break;
            case SampleFormat::Int16: {
                std::int16_t v;
                // The bytes are copied out because a char pointer into the samples promises no
                // alignment for wider types.
                std::memcpy(&v, p, 2);
                out.push_back(v / 32768.0);
                break;
            }
            case SampleFormat::Int32: {
                std::int32_t v;
                std::memcpy(&v, p, 4);
                out.push_back(v / 2147483648.0);
                break;
            }
            case SampleFormat::Float: {
                float v;
                std::memcpy(&v, p, 4);
                out.push_back(v);
                break;
            }
        }
    }
    return out;
}

// The strongest frequency between 200 and 1000 Hz (2 Hz steps, Goertzel) over the middle of a
// sound, past any lead-in of a coder.
double frequency(const std::vector<double>& s, int rate) {
    // Drops a fifth at each end: of 4000 samples, 800 up to 3200 are used. For half a second of
    // sound that leaves 0.3 s, enough to tell tones a few Hz apart, well inside the 8.8 Hz the
    // tests allow.
    const std::size_t from = s.size() / 5, to = s.size() - s.size() / 5;
    // Power starts below zero so that the first candidate is taken even for silence or an empty
    // sound. Both then give 200 Hz, which fails the checks for 440 and 660.
    double best = 0, best_power = -1;
    for (double f = 200; f <= 1000; f += 2) {
        const double k = 2.0 * std::cos(2.0 * std::numbers::pi * f / rate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = s[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared strength of the tone follows from the last two states of the filter alone,
        // so no spectrum has to be kept. On equal power the lower frequency stays.
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    return best;
}

// Looks at both polarities; an empty sound has a peak of 0.
double peak(const std::vector<double>& s) {
    double p = 0;
    for (double v : s) p = std::max(p, std::abs(v));
    return p;
}

// Gives each test a temporary directory of its own and a way to have sox write files there.
// Without a working sox the tests skip instead of failing.
class Sox : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
        std::string pattern = (std::filesystem::temp_directory_path() / "zorven_wave_XXXXXX");
        // mkdtemp writes the final name over the X's in pattern, so dir_ may take it only
        // afterwards. If this fails, dir_ stays empty.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // TearDown also runs after a skip in SetUp, when no directory was made, hence the test for
        // an empty path. A removal that fails is reported in ec, not thrown.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // A file sox makes from the options given: 0.5 s of 440 Hz (left) and 660 Hz (right).
    std::string make(const std::string& name, const std::string& options, int channels) {
        const std::filesystem::path out = dir_ / name;
        const std::string tones = channels == 2 ? "sine 440 sine 660" : "sine 440";
        // The options stand before the output name, so they describe the file written, whose type
        // otherwise follows from the extension of name. -D turns dither off, and the quotes keep a
        // path with spaces in one piece.
        const std::string command = "sox -D -n -c " + std::to_string(channels) + " " + options +
                                    " '" + out.string() + "' synth 0.5 " + tones + " vol 0.5";
        // A failed run gives an empty string, which callers must rule out before they judge the
        // decoder.
        if (std::system(command.c_str()) != 0) return {};
        std::ifstream in(out, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path dir_;
};

TEST_F(Sox, EveryFormatOfTheRecordersDecodes) {
    struct Case {
        const char* what;
        const char* options;
        int rate, channels;
        SampleFormat format;
    };
    // The last column is what decode_sound hands out, not what the file stores: 8-bit and 16-bit
    // PCM and the compressed formats come as Int16, wider PCM and floating point as Float. UInt8
    // and Int32 appear only in the decode_wave cases further down.
    const Case cases[] = {
        {"8-bit PCM", "-r 11025 -e unsigned -b 8", 11025, 2, SampleFormat::Int16},
        {"16-bit PCM", "-r 44100 -e signed -b 16", 44100, 2, SampleFormat::Int16},
        {"24-bit PCM, extensible as sox writes it", "-r 48000 -e signed -b 24", 48000, 2,
         SampleFormat::Float},
        {"32-bit PCM", "-r 22050 -e signed -b 32", 22050, 2, SampleFormat::Float},
        {"32-bit float", "-r 44100 -e floating-point -b 32", 44100, 2, SampleFormat::Float},
        {"64-bit float", "-r 22050 -e floating-point -b 64", 22050, 2, SampleFormat::Float},
        {"IMA ADPCM", "-r 22050 -e ima-adpcm", 22050, 2, SampleFormat::Int16},
        {"Microsoft ADPCM", "-r 22050 -e ms-adpcm", 22050, 2, SampleFormat::Int16},
        {"µ-law", "-r 8000 -e u-law", 8000, 2, SampleFormat::Int16},
        {"A-law", "-r 8000 -e a-law", 8000, 2, SampleFormat::Int16},
        {"GSM 6.10", "-r 8000 -e gsm-full-rate", 8000, 1, SampleFormat::Int16},
        {"24-bit PCM, plain", "-r 48000 -e signed -b 24 -t wavpcm", 48000, 2, SampleFormat::Float},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = make("x.wav", c.options, c.channels);
        ASSERT_FALSE(file.empty()) << "sox made nothing";
        const std::optional<WavePcm> pcm = decode_sound(file);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->format, c.format);
        EXPECT_EQ(pcm->rate, c.rate);
        ASSERT_EQ(pcm->channels, c.channels);
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const std::vector<double> s = channel(*pcm, ch);
            // 0.5 s, within 2 % (the coders fill their last block).
            EXPECT_NEAR(static_cast<double>(s.size()) / c.rate, 0.5, 0.01);
            // The margin is 8.8 Hz for both channels, far less than the 220 Hz between the tones,
            // so swapped or mixed-up channels fail here.
            EXPECT_NEAR(frequency(s, c.rate), ch == 0 ? 440.0 : 660.0, 440.0 * 0.02);
            // Wide enough for the lossy coders, yet a sample scaled by a wrong width would fall
            // outside 0.4 to 0.6.
            EXPECT_NEAR(peak(s), 0.5, 0.1);
        }
    }
}

TEST_F(Sox, OnlyWavesAreDecoded) {
    // libsndfile reads these too; the player takes waves only.
    for (const char* type : {"aiff", "au", "flac"}) {
        SCOPED_TRACE(type);
        const std::string file = make(std::string("x.") + type, "-r 8000", 1);
        // An empty file is refused as well, so without this check a sox that wrote nothing would
        // let the test pass.
        ASSERT_FALSE(file.empty());
        EXPECT_FALSE(decode_sound(file).has_value());
    }
}

TEST(WaveDecoding, KeepsWhatOurOwnReaderPlays) {
    // 4000 frames of 2 bytes make 8000 bytes, the base for the frame counts below.
    const std::string tone = tone16(440.0, 4000);
    struct Case {
        const char* what;
        std::string file;
        int channels;
        std::size_t frames;
    };
    // Frames are counted by channels and bits, not by the block align in the header: the same 8000
    // bytes are 2000 frames in stereo even with a block align of 2, and 4000 in mono even with one
    // of 4.
    const Case cases[] = {
        {"a data size of 0, the samples to the end",
         riff(fmt(1, 1, 8000, 16, 2) + chunk("data", tone, 0)), 1, 4000},
        {"a data size past the end",
         riff(fmt(1, 1, 8000, 16, 2) + chunk("data", tone, 0x7FFFFFF0u)), 1, 4000},
        {"a data size of 0 after an odd chunk",
         riff(chunk("LIST", "abc") + fmt(1, 1, 8000, 16, 2) + chunk("data", tone, 0)), 1, 4000},
        {"an odd chunk before the format",
         riff(chunk("LIST", "abc") + fmt(1, 1, 8000, 16, 2) + chunk("data", tone)), 1, 4000},
        // libsndfile 1.2 alone never returns from opening this file: it is shown no LIST chunk.
        {"a damaged LIST chunk before the format",
         riff(chunk("LIST", "I\0N\xFF\xF7\xFF\xFF\xFF\xFF\xFF\0\x22V\0"s) + fmt(1, 1, 8000, 16, 2) +
              chunk("data", tone)),
         1, 4000},
        {"stereo with the block align of mono", riff(fmt(1, 2, 8000, 16, 2) + chunk("data", tone)),
         2, 2000},
        {"mono with a block align of 4", riff(fmt(1, 1, 8000, 16, 4) + chunk("data", tone)), 1,
         4000},
        {"extensible 16-bit", riff(fmt(0xFFFE, 1, 8000, 16, 2, 1) + chunk("data", tone)), 1, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<WavePcm> pcm = decode_sound(c.file);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->rate, 8000);
        ASSERT_EQ(pcm->channels, c.channels);
        const std::vector<double> s = channel(*pcm, 0);
        // Exact, unlike the sox cases: plain PCM has no coder block to fill up, so one frame more
        // or less means that a header or pad byte was played or a sample lost.
        EXPECT_EQ(s.size(), c.frames);
        // Read as stereo, the mono tone gives the left channel every second sample, which doubles
        // its pitch to 880 Hz. Only the mono cases can be held to 440.
        if (c.channels == 1) {
            EXPECT_NEAR(frequency(s, 8000), 440.0, 440.0 * 0.02);
        }
        EXPECT_NEAR(peak(s), 0.5, 0.01);
    }
}

// Whether fn returns within the seconds given, run in a child process that is killed by its id
// when it does not: a decoder looping for ever fails its test at once instead of hanging the run.
bool returns_within(int seconds, const std::function<void()>& fn) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        fn();
        std::_Exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A recorder that crashed leaves a data size of 0; one that wrote its tags first leaves them
// after the samples. The samples play, exactly, and none of those chunks is played as noise; a
// look-alike of a chunk inside the samples stays sound.
TEST(WaveDecoding, ADataSizeOf0PlaysItsSamplesAndNoChunkAfterThem) {
    const std::string tone = tone16(440.0, 4000);
    const std::string head = fmt(1, 1, 8000, 16, 2);
    const std::string list = chunk("LIST", "INFOISFT"s + "\x0E\0\0\0"s + "ZorvenRecorder");
    const std::string tag = chunk("id3 ", "ID3\x03\0\0\0\0\0\x01\xFF"s);  // odd: padded
    // Samples that hold the start of a LIST chunk whose size does not end with the file.
    std::string fake = tone;
    fake.replace(2000, 8, "LIST\x10\0\0\0"s);
    struct Case {
        const char* what;
        std::string file;
        std::string samples;
    };
    const Case cases[] = {
        {"a LIST chunk after the samples", riff(head + chunk("data", tone, 0) + list), tone},
        {"a LIST and an odd ID3 chunk", riff(head + chunk("data", tone, 0) + list + tag), tone},
        {"the odd ID3 chunk without its pad byte",
         riff(head + chunk("data", tone, 0) + list + tag.substr(0, tag.size() - 1)), tone},
        {"no chunk after the samples", riff(head + chunk("data", tone, 0)), tone},
        {"a look-alike in the samples", riff(head + chunk("data", fake, 0)), fake},
        {"a look-alike and a LIST chunk", riff(head + chunk("data", fake, 0) + list), fake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<WavePcm> pcm = decode_sound(c.file);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->format, SampleFormat::Int16);
        EXPECT_EQ(pcm->samples.size(), c.samples.size());
        EXPECT_TRUE(pcm->samples == c.samples) << "the samples are not the file's own";
    }
}

// libsndfile 1.2 alone never returned from opening this wave (found by fuzzing): a data chunk
// of odd length whose samples look like chunks. It now plays as the samples it holds.
TEST(WaveDecoding, ReturnsFromAnOddDataChunkThatLooksLikeChunks) {
    const std::string samples = "LIST\xFF\xFF\xFF\xFF\xFF\xFF\x00\xF7"s + std::string(31, '\xFF') +
                                "\x00\xF7"s + std::string(100, '\xFF') +
                                "\x0E\x71\x00\x00INF\xDE\x03\x28\x68"s + std::string(74, '\xFF') +
                                "\x0E\x71\x00\x00INF\xDE\x03\x28\x68"
                                "A\xE1\x06\x2B"
                                "W\xBF\x9C\xFF\xFF\xFF"s;
    ASSERT_EQ(samples.size(), 251u);
    const std::string file = riff(fmt(1, 1, 11025, 16, 2) + chunk("data", samples));
    ASSERT_TRUE(returns_within(10, [&] { decode_sound(file); }))
        << "decoding did not return within 10 s";
    const std::optional<WavePcm> pcm = decode_sound(file);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->rate, 11025);
    EXPECT_EQ(pcm->samples.size(), 250u);
}

TEST(WaveDecoding, RefusesWhatIsNoSound) {
    const std::string tone = tone16(440.0, 400);
    const std::string good = riff(fmt(1, 1, 8000, 16, 2) + chunk("data", tone));
    // Shows that the base file plays, so that a refusal below comes from what the case changed.
    ASSERT_TRUE(decode_sound(good).has_value());
    std::string huge = good;
    // The zeros go after the data chunk and no header field changes, so only the length of the
    // file can be the reason for refusal.
    huge.resize(MAX_WAVE_FILE_BYTES + 1, '\0');
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"over 64 MB", huge},
        {"no WAVE", "RIFF\x04\0\0\0AVI "s + chunk("data", tone)},
        {"no data", riff(fmt(1, 1, 8000, 16, 2))},
        {"a header only", riff(fmt(1, 1, 8000, 16, 2) + chunk("data", "", 8000))},
        {"no channel", riff(fmt(1, 0, 8000, 16, 2) + chunk("data", tone))},
        {"nine channels", riff(fmt(1, 9, 8000, 16, 18) + chunk("data", tone))},
        {"rate too low", riff(fmt(1, 1, 999, 16, 2) + chunk("data", tone))},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(decode_sound(file).has_value());
    }
    // Just at the limit it still plays.
    std::string at_limit = good;
    // One byte shorter than the refused file and otherwise built the same way, which pins the
    // limit as inclusive.
    at_limit.resize(MAX_WAVE_FILE_BYTES, '\0');
    EXPECT_TRUE(decode_sound(at_limit).has_value());
}

TEST(WaveReader, DecodesEveryFormatThePlayerTakes) {
    // Three bytes, an odd length: the chunk gets a pad byte, which must not turn up among the
    // samples.
    const std::string s8 = "\x01\x02\x03"s;
    // Four bytes serve several layouts: one 16-bit stereo frame, or one 32-bit or float sample.
    const std::string s16 = "\x01\x02\x03\x04"s;
    struct Case {
        const char* what;
        std::string file;
        SampleFormat format;
        int channels, rate;
        std::string samples;
    };
    // Here samples keep their stored width, except 24-bit ones, which get a zero byte below them.
    // FD FE FF is -259 and becomes 00 FD FE FF, or -66304, which is -259 times 256. In the last
    // case 6 of the 64 declared bytes are there, and a frame takes 4, so one frame remains.
    const Case cases[] = {
        {"8-bit", riff(fmt(1, 1, 8000, 8, 1) + chunk("data", s8)), SampleFormat::UInt8, 1, 8000,
         s8},
        {"16-bit stereo after an odd chunk",
         riff(chunk("LIST", "abc") + fmt(1, 2, 44100, 16, 4) + chunk("data", s16)),
         SampleFormat::Int16, 2, 44100, s16},
        {"24-bit widened, sign kept",
         riff(fmt(1, 2, 48000, 24, 6) + chunk("data", "\x01\x02\x03\xFD\xFE\xFF"s)),
         SampleFormat::Int32, 2, 48000, "\0\x01\x02\x03\0\xFD\xFE\xFF"s},
        {"32-bit", riff(fmt(1, 1, 96000, 32, 4) + chunk("data", s16)), SampleFormat::Int32, 1,
         96000, s16},
        {"float", riff(fmt(3, 1, 22050, 32, 4) + chunk("data", s16)), SampleFormat::Float, 1, 22050,
         s16},
        {"extensible 16-bit", riff(fmt(0xFFFE, 2, 44100, 16, 4, 1) + chunk("data", s16)),
         SampleFormat::Int16, 2, 44100, s16},
        {"data cut short: whole frames only",
         riff(fmt(1, 2, 44100, 16, 4) + chunk("data", "\x01\x02\x03\x04\x05\x06"s, 64)),
         SampleFormat::Int16, 2, 44100, s16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<WavePcm> pcm = decode_wave(c.file);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->format, c.format);
        EXPECT_EQ(pcm->channels, c.channels);
        EXPECT_EQ(pcm->rate, c.rate);
        // Compared byte for byte, so a change of scale or byte order shows even where the length
        // is right.
        EXPECT_EQ(pcm->samples, c.samples);
    }
}

TEST(WaveReader, RefusesWhatIsNoSoundItPlays) {
    // One whole 16-bit frame in mono or stereo, so the cases that use it are not refused merely
    // for want of samples.
    const std::string data = chunk("data", "\x01\x02\x03\x04"s);
    // This reader is stricter than decode_sound, which plays stereo with a block align of 2. In
    // the last case the claimed size would wrap a 32-bit position: 20 + 0xFFFFFFF0 comes to 4,
    // back inside the file header, so the size has to be checked against the bytes that remain.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no WAVE", "RIFF\x04\0\0\0AVI "s + data},
        {"data before the format", riff(data + fmt(1, 1, 8000, 16, 2))},
        {"no data", riff(fmt(1, 1, 8000, 16, 2))},
        {"less than one frame", riff(fmt(1, 2, 8000, 16, 4) + chunk("data", "\x01\x02"s))},
        {"wrong block align", riff(fmt(1, 2, 8000, 16, 2) + data)},
        {"12-bit", riff(fmt(1, 1, 8000, 12, 1) + data)},
        {"compressed", riff(fmt(2, 1, 8000, 4, 0) + data)},
        {"no channel", riff(fmt(1, 0, 8000, 16, 0) + data)},
        {"rate too low", riff(fmt(1, 1, 999, 16, 2) + data)},
        {"format cut short", riff(chunk("fmt ", "\x01\0\x01\0"s) + data)},
        {"chunk size past the end",
         riff(chunk("LIST", "ab", 0xFFFFFFF0u) + fmt(1, 1, 8000, 16, 2) + data)},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(decode_wave(file).has_value());
    }
}

// A file as the sound module meets it: read within the size limit, decoded within its bounds,
// and each way it can give no sound told apart (the module tells the player the size, the
// memory and the time; a newer sound cutting it off is no fault).
class WaveLoading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.made()); }
    std::string file(const std::string& name, const std::string& bytes,
                     std::uintmax_t size = 0) const {
        const std::string p = (scratch_.dir() / name).string();
        testing::ScratchDir::write(p, bytes);
        if (size != 0) std::filesystem::resize_file(p, size);
        return p;
    }
    // Bounds with no deadline, cut off when the function says so.
    static DecodeBounds cut_by(std::function<bool()> cut_off) {
        DecodeBounds b;
        b.cut_off = std::move(cut_off);
        return b;
    }
    // A 16-bit mono tone of the given frames at 8000 frames a second.
    std::string tone_file(const std::string& name, int frames) const {
        return file(name, riff(fmt(1, 1, 8000, 16, 2) + chunk("data", tone16(440.0, frames))));
    }
    testing::ScratchDir scratch_{"zorven-wave"};
};

TEST_F(WaveLoading, TellsWhyAFileGaveNoSound) {
    const std::string tone = tone_file("tone.wav", 8000);
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const std::string head = riff(fmt(1, 1, 8000, 16, 2) + chunk("data", tone16(440.0, 100)));
    struct Case {
        const char* what;
        std::string path;
        DecodeBounds bounds;
        SoundProblem problem;
    };
    const Case cases[] = {
        {"a tone", tone, {}, SoundProblem::none},
        {"just at the size limit",
         file("at.wav", head, MAX_WAVE_FILE_BYTES),
         {},
         SoundProblem::none},
        {"one byte over it",
         file("over.wav", head, MAX_WAVE_FILE_BYTES + 1),
         {},
         SoundProblem::too_large},
        {"no such file", (scratch_.dir() / "gone.wav").string(), {}, SoundProblem::unreadable},
        {"no wave", file("text.wav", "RIFF but no wave"), {}, SoundProblem::unreadable},
        {"past its deadline", tone, {past, {}}, SoundProblem::too_slow},
        {"a newer sound asked", tone, cut_by([] { return true; }), SoundProblem::cut_off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundLoad load = load_sound(c.path, c.bounds);
        EXPECT_EQ(load.problem, c.problem);
        EXPECT_EQ(load.pcm.has_value(), c.problem == SoundProblem::none);
        // The same from the file opened beforehand, as the player is handed it: the same limits
        // and bounds, and the descriptor left open for its owner to close.
        const OpenedFile opened = open_for_reading(c.path);
        const SoundLoad by_fd = load_sound(opened.fd, c.bounds);
        EXPECT_EQ(by_fd.problem, c.problem) << "read from its descriptor";
        EXPECT_EQ(by_fd.pcm.has_value(), c.problem == SoundProblem::none);
        if (opened.fd >= 0) EXPECT_EQ(::close(opened.fd), 0) << "the load closed the descriptor";
    }
}

// A newer sound stops the decoding at the next block of frames, not at the end of the file, so
// the sound after a long one never waits for it.
TEST_F(WaveLoading, ANewerSoundStopsTheDecodingBetweenBlocks) {
    const std::string path = tone_file("long.wav", 10 * 4096);
    int asked = 0;
    const SoundLoad load = load_sound(path, cut_by([&asked] { return ++asked == 3; }));
    EXPECT_EQ(load.problem, SoundProblem::cut_off);
    EXPECT_FALSE(load.pcm.has_value());
    EXPECT_EQ(asked, 3);
    // Unbounded, the same file asks at every block and decodes whole.
    asked = 0;
    const SoundLoad whole = load_sound(path, cut_by([&asked] { return ++asked < 0; }));
    ASSERT_TRUE(whole.pcm.has_value());
    EXPECT_EQ(whole.pcm->samples.size(), 2u * 10 * 4096);
    EXPECT_GE(asked, 10);
}

// Memory that runs out while a wave is read or decoded gives no sound, said as such, instead of
// an exception that would end the program: in a child process held to what it maps now and a
// little more, a file too large to read and one that reads but does not decode.
TEST_F(WaveLoading, MemoryRunningOutIsNoSoundNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can hold";
#endif
    struct Case {
        const char* what;
        int frames;
        std::size_t more;
    };
    const Case cases[] = {
        {"the read", 12 << 20, std::size_t{16} << 20},
        {"the decoding", 6 << 20, std::size_t{24} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            file("big.wav",
                 riff(fmt(1, 1, 8000, 16, 2) +
                      chunk("data", std::string(2 * static_cast<std::size_t>(c.frames), '\x10'))));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        // An exception ends the child as it would end the program (noexcept: abort).
        if (pid == 0)
            [&]() noexcept {
                std::ifstream statm("/proc/self/statm");
                std::size_t pages = 0;
                statm >> pages;
                rlimit r{};
                ::getrlimit(RLIMIT_AS, &r);
                r.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + c.more;
                ::setrlimit(RLIMIT_AS, &r);
                ::_exit(static_cast<int>(load_sound(path, {}).problem));
            }();
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SoundProblem::no_memory));
        // Without the limit the same file plays.
        EXPECT_TRUE(load_sound(path, {}).pcm.has_value());
    }
}

}  // namespace
}  // namespace zorven::platform
