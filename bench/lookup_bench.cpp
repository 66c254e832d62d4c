// SPDX-License-Identifier: MIT
// The look-up of a file name as every sound of a move does it (PLAYWAV, then the player's read):
// the exact name, a name in another letter case in directories of 10, 100, 1000 and 200,000
// entries (every other name as long as the sound's, so that none is passed over by its length),
// a name found nowhere, the first look-up in a directory just changed, and the whole read of a
// small file alone. A pack is made once for all the benchmarks that use its size.

#include "chardata/sound.h"
#include "platform/paths.h"
#include "platform/services.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A directory of n wave files named 000000.wav... plus sorune.wav, removed at exit. It is left
// to stand a moment, as a pack unpacked before the game does: a directory changed in the last
// few milliseconds is read afresh at every look-up.
class Pack {
public:
    explicit Pack(int n) {
        std::string templ = (fs::temp_directory_path() / "zorven-lookup-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        dir_ = templ;
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%06d.wav", i);
            std::ofstream(dir_ / name) << "x";
        }
        std::ofstream(dir_ / "sorune.wav") << "RIFF";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~Pack() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A change of the directory: a file added and removed again.
    void touch() const {
        std::ofstream(dir_ / "touched.wav") << "x";
        fs::remove(dir_ / "touched.wav");
    }
    std::string dos(const std::string& name) const {
        return zorven::platform::from_native((dir_ / name).string());
    }

private:
    fs::path dir_;
};

const Pack& pack_of(int n) {
    static std::map<int, std::unique_ptr<Pack>> packs;
    std::unique_ptr<Pack>& p = packs[n];
    if (!p) p = std::make_unique<Pack>(n);
    return *p;
}

// A sound as a move plays it: PLAYWAV (FEXIST's test and the name on disk), and the player's
// whole read of the file by that name.
// The first sound of the game is played before the timing: the moves after it are timed.
void play_lookup(benchmark::State& state, const std::string& asked,
                 const Pack* changed_each_time = nullptr) {
    std::size_t bytes = 0;
    zorven::platform::set_sound_handler([&bytes](const std::string& native) {
        bytes += zorven::platform::read_whole_file(native, 1 << 20).bytes.size();
    });
    zorven::PLAYWAV(asked);
    for (auto _ : state) {
        if (changed_each_time != nullptr) {
            state.PauseTiming();
            changed_each_time->touch();
            state.ResumeTiming();
        }
        zorven::PLAYWAV(asked);
        benchmark::DoNotOptimize(bytes);
    }
    zorven::platform::set_sound_handler({});
}

void BM_SoundLookupExactName(benchmark::State& state) {
    const Pack& pack = pack_of(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("sorune.wav"));
}
BENCHMARK(BM_SoundLookupExactName)->Arg(10)->Arg(100)->Arg(1000)->Arg(200000);

void BM_SoundLookupOtherCase(benchmark::State& state) {
    const Pack& pack = pack_of(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("SORUNE.WAV"));
}
BENCHMARK(BM_SoundLookupOtherCase)->Arg(10)->Arg(100)->Arg(1000)->Arg(200000);

// The first move after the directory changed: it is read again.
void BM_SoundLookupOtherCaseAfterChange(benchmark::State& state) {
    const Pack& pack = pack_of(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("SORUNE.WAV"), &pack);
}
BENCHMARK(BM_SoundLookupOtherCaseAfterChange)
    ->Arg(1000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_SoundLookupMissing(benchmark::State& state) {
    const Pack& pack = pack_of(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("NONE.WAV"));
}
BENCHMARK(BM_SoundLookupMissing)->Arg(10)->Arg(100)->Arg(1000)->Arg(200000);

void BM_ReadWholeSmallFile(benchmark::State& state) {
    const Pack& pack = pack_of(0);
    const std::string native = zorven::platform::to_native(pack.dos("sorune.wav"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorven::platform::read_whole_file(native, 1 << 20).bytes);
    }
}
BENCHMARK(BM_ReadWholeSmallFile);

}  // namespace

BENCHMARK_MAIN();
