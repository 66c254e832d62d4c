// The look-up of a file name as every sound of a move does it (PLAYWAV, then the player's read):
// the exact name, a name in another letter case in directories of 10, 100 and 1000 entries, a
// name found nowhere, and the whole read of a small file alone.

#include "chardata/sound.h"
#include "platform/paths.h"
#include "platform/services.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A directory of n wave files named W0.wav... plus sorune.wav, removed at exit.
class Pack {
public:
    explicit Pack(int n) {
        std::string templ = (fs::temp_directory_path() / "zorven-lookup-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        dir_ = templ;
        for (int i = 0; i < n; ++i) std::ofstream(dir_ / ("w" + std::to_string(i) + ".wav")) << "x";
        std::ofstream(dir_ / "sorune.wav") << "RIFF";
    }
    ~Pack() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dos(const std::string& name) const {
        return zorven::platform::from_native((dir_ / name).string());
    }

private:
    fs::path dir_;
};

// A sound as a move plays it: PLAYWAV (FEXIST's test and the name on disk), and the player's
// whole read of the file by that name.
void play_lookup(benchmark::State& state, const std::string& asked) {
    std::size_t bytes = 0;
    zorven::platform::set_sound_handler([&bytes](const std::string& native) {
        bytes += zorven::platform::read_whole_file(native, 1 << 20).bytes.size();
    });
    for (auto _ : state) {
        zorven::PLAYWAV(asked);
        benchmark::DoNotOptimize(bytes);
    }
    zorven::platform::set_sound_handler({});
}

void BM_SoundLookupExactName(benchmark::State& state) {
    const Pack pack(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("sorune.wav"));
}
BENCHMARK(BM_SoundLookupExactName)->Arg(10)->Arg(100)->Arg(1000);

void BM_SoundLookupOtherCase(benchmark::State& state) {
    const Pack pack(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("SORUNE.WAV"));
}
BENCHMARK(BM_SoundLookupOtherCase)->Arg(10)->Arg(100)->Arg(1000);

void BM_SoundLookupMissing(benchmark::State& state) {
    const Pack pack(static_cast<int>(state.range(0)));
    play_lookup(state, pack.dos("NONE.WAV"));
}
BENCHMARK(BM_SoundLookupMissing)->Arg(10)->Arg(100)->Arg(1000);

void BM_ReadWholeSmallFile(benchmark::State& state) {
    const Pack pack(0);
    const std::string native = zorven::platform::to_native(pack.dos("sorune.wav"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorven::platform::read_whole_file(native, 1 << 20).bytes);
    }
}
BENCHMARK(BM_ReadWholeSmallFile);

}  // namespace

BENCHMARK_MAIN();
