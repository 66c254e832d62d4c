// SPDX-License-Identifier: MIT
// A wave of the largest size the player takes, in GSM 6.10 (an hour of it decodes to more samples
// than the player keeps): the read and decoding as the sound module does it, unbounded, with the
// module's deadline, and given up because a newer sound was asked for at once (what the sound
// after it waits for).

#include "platform/sound/wave.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zorven::platform;

void put(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// The file, written once, removed at exit: random GSM frames (every 65 bytes are a frame).
class GsmFile {
public:
    GsmFile() {
        std::string templ = (fs::temp_directory_path() / "zorven-wave-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        dir_ = templ;
        std::string f = "RIFF....WAVEfmt ";
        f += std::string("\x14\0\0\0\x31\0\x01\0\x40\x1F\0\0\x59\x06\0\0\x41\0\0\0\x02\0\x40\x01",
                         24);
        f += std::string("fact\x04\0\0\0....data....", 20);
        const std::size_t head = f.size();
        const std::size_t data = (MAX_WAVE_FILE_BYTES - head) / 65 * 65;
        std::mt19937 random(1);
        f.resize(head + data);
        for (std::size_t i = head; i < f.size(); ++i) f[i] = static_cast<char>(random());
        put(f, 4, static_cast<std::uint32_t>(f.size() - 8));
        put(f, head - 12, static_cast<std::uint32_t>(data / 65 * 320));
        put(f, head - 4, static_cast<std::uint32_t>(data));
        std::ofstream(path(), std::ios::binary) << f;
    }
    ~GsmFile() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path() const { return (dir_ / "big.wav").string(); }

private:
    fs::path dir_;
};

const GsmFile& file() {
    static const GsmFile f;
    return f;
}

void BM_LoadUnbounded(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_sound(file().path(), {}));
}

void BM_LoadWithTheDeadline(benchmark::State& state) {
    for (auto _ : state) {
        DecodeBounds bounds;
        bounds.deadline = std::chrono::steady_clock::now() + MAX_DECODE_TIME;
        benchmark::DoNotOptimize(load_sound(file().path(), bounds));
    }
}

void BM_LoadCutOffByANewerSound(benchmark::State& state) {
    for (auto _ : state) {
        int asked = 0;
        DecodeBounds bounds;
        bounds.cut_off = [&asked] { return ++asked > 1; };  // asked once the read has begun
        benchmark::DoNotOptimize(load_sound(file().path(), bounds));
    }
}

}  // namespace

BENCHMARK(BM_LoadUnbounded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadWithTheDeadline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCutOffByANewerSound)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
