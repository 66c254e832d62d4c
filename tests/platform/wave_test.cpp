// The sound module's wave reader: every sample format the player takes, 24-bit samples widened,
// a data chunk cut short played as far as whole frames go, and what is no such sound refused.

#include "platform/wave.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorven::platform {
namespace {

using namespace std::string_literals;

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string chunk(const std::string& id, const std::string& body, std::uint32_t size) {
    std::string c = id;
    put(c, size, 4);
    return c + body + (body.size() % 2 != 0 ? "\0"s : ""s);
}
std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

std::string fmt(int tag, int channels, int rate, int bits, int align, int real_tag = 0) {
    std::string f;
    put(f, static_cast<std::uint32_t>(tag), 2);
    put(f, static_cast<std::uint32_t>(channels), 2);
    put(f, static_cast<std::uint32_t>(rate), 4);
    put(f, static_cast<std::uint32_t>(rate * align), 4);
    put(f, static_cast<std::uint32_t>(align), 2);
    put(f, static_cast<std::uint32_t>(bits), 2);
    if (real_tag != 0) {
        put(f, 22, 2);
        put(f, static_cast<std::uint32_t>(bits), 2);
        put(f, 3, 4);
        put(f, static_cast<std::uint32_t>(real_tag), 2);
        f += std::string(14, '\x11');
    }
    return chunk("fmt ", f);
}

std::string riff(const std::string& chunks) {
    std::string f = "RIFF";
    put(f, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return f + "WAVE" + chunks;
}

TEST(WaveReader, DecodesEveryFormatThePlayerTakes) {
    const std::string s8 = "\x01\x02\x03"s;
    const std::string s16 = "\x01\x02\x03\x04"s;
    struct Case {
        const char* what;
        std::string file;
        SampleFormat format;
        int channels, rate;
        std::string samples;
    };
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
        EXPECT_EQ(pcm->samples, c.samples);
    }
}

TEST(WaveReader, RefusesWhatIsNoSoundItPlays) {
    const std::string data = chunk("data", "\x01\x02\x03\x04"s);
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

}  // namespace
}  // namespace zorven::platform
