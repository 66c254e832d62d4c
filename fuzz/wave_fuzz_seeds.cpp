// Writes the seed corpus of the wave reader fuzzer into a directory: short files of every
// sample format the player takes (8, 16, 24 and 32 bits, float, the extensible format), with an
// odd-sized chunk before the data, a data chunk cut short, and a file that is no sound.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    put(c, static_cast<std::uint32_t>(body.size()), 4);
    c += body;
    if (body.size() % 2 != 0) c += '\0';
    return c;
}

std::string format(int tag, int channels, int rate, int bits, bool extensible) {
    std::string f;
    put(f, static_cast<std::uint32_t>(extensible ? 0xFFFE : tag), 2);
    put(f, static_cast<std::uint32_t>(channels), 2);
    put(f, static_cast<std::uint32_t>(rate), 4);
    put(f, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    put(f, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(f, static_cast<std::uint32_t>(bits), 2);
    if (extensible) {
        put(f, 22, 2);                                // extra bytes
        put(f, static_cast<std::uint32_t>(bits), 2);  // valid bits
        put(f, 3, 4);                                 // channel mask
        put(f, static_cast<std::uint32_t>(tag), 2);   // the GUID's first two bytes
        f += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return chunk("fmt ", f);
}

std::string wave(const std::string& chunks) {
    std::string f = "RIFF";
    put(f, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return f + "WAVE" + chunks;
}

std::string samples(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 37) & 0xFF);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    std::string cut = wave(format(1, 2, 22050, 16, false) + chunk("data", samples(64)));
    cut.resize(cut.size() - 10);
    const std::pair<const char*, std::string> seeds[] = {
        {"u8.wav", wave(format(1, 1, 8000, 8, false) + chunk("data", samples(33)))},
        {"s16.wav", wave(format(1, 2, 44100, 16, false) + chunk("data", samples(64)))},
        {"s24.wav", wave(format(1, 2, 48000, 24, false) + chunk("data", samples(60)))},
        {"s32.wav", wave(format(1, 1, 96000, 32, false) + chunk("data", samples(32)))},
        {"float.wav", wave(format(3, 2, 44100, 32, false) + chunk("data", samples(64)))},
        {"ext24.wav", wave(format(1, 2, 48000, 24, true) + chunk("data", samples(48)))},
        {"list_first.wav", wave(chunk("LIST", "INFOISFT\x03\0\0\0zo"s) +
                                format(1, 1, 11025, 16, false) + chunk("data", samples(20)))},
        {"cut.wav", cut},
        {"not_a_sound.wav", "RIFF\x04\0\0\0AVI "s},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
