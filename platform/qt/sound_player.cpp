#include "platform/qt/sound_player.h"

#include "platform/services.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace zorven::qt {

namespace {

using PlayEntry = void (*)(const char* native_path);

// The module's entry point, loaded by the first sound and kept for the rest of the run; null
// when the module is missing, is no module of this program or its libraries cannot be loaded.
PlayEntry entry() {
    static const PlayEntry loaded = []() -> PlayEntry {
        const std::string path = sound_module_path();
        if (path.empty()) return nullptr;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return nullptr;
        return reinterpret_cast<PlayEntry>(dlsym(module, "zorven_sound_play"));
    }();
    return loaded;
}

bool started = false;  // whether a sound has been started, and so the module looked for

void play(const std::string& native_path) {
    // An empty path stops the sound playing; before the first sound there is none to stop.
    if (native_path.empty() && !started) return;
    started = true;
    if (const PlayEntry play_in_module = entry()) play_in_module(native_path.c_str());
}

}  // namespace

std::string sound_module_path() {
    // The executable's own path only: a fallback to the working directory would let wherever
    // the program happens to be started decide which code it loads.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return (exe.parent_path() / ".." / "lib" / "zorven" / ZORVEN_SOUND_MODULE)
        .lexically_normal()
        .string();
}

void install_sound() {
    platform::set_sound_backend(play);
}

}  // namespace zorven::qt
