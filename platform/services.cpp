// SPDX-License-Identifier: MIT
#include "platform/services.h"

#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zorven::platform {

namespace {

// A service a test can take over: the test's handler when one is set, else the real one that the
// toolkit's start installed, else nothing.
template <typename F>
struct Seam {
    std::function<F> test;
    std::function<F> real;

    // Calls the test's handler or the real one; false when neither is set.
    template <typename... Args>
    bool call(const Args&... args) const {
        if (test) {
            test(args...);
        } else if (real) {
            real(args...);
        } else {
            return false;
        }
        return true;
    }
};

Seam<void(const std::string&)>& msgbox() {
    static Seam<void(const std::string&)> s;
    return s;
}
// The sound's seam by hand: its two sides take different arguments.
struct SoundSeam {
    TextHandler test;
    SoundBackend real;
};
SoundSeam& sound() {
    static SoundSeam s;
    return s;
}
Seam<void()>& ending() {
    static Seam<void()> s;
    return s;
}
std::function<void()>& chain_end() {
    static std::function<void()> f;
    return f;
}
int chain_depth = 0;
std::string& windows_dir_override() {
    static std::string s;
    return s;
}
std::string& app_dir_override() {
    static std::string s;
    return s;
}
std::string& current_dir_override() {
    static std::string s;
    return s;
}

}  // namespace

void set_msgbox_handler(TextHandler handler) {
    msgbox().test = std::move(handler);
}
void set_msgbox_backend(TextHandler backend) {
    msgbox().real = std::move(backend);
}

void message_box(const std::string& text) {
    if (!msgbox().call(text)) std::fprintf(stderr, "%s\n", text.c_str());
}

void set_msgbox_chain_end_backend(std::function<void()> backend) {
    chain_end() = std::move(backend);
}
bool msgbox_chained() {
    return chain_depth > 0;
}
MessageBoxChain::MessageBoxChain() {
    ++chain_depth;
}
MessageBoxChain::~MessageBoxChain() {
    if (--chain_depth == 0 && chain_end()) chain_end()();
}

void set_end_handler(std::function<void()> handler) {
    ending().test = std::move(handler);
}
void set_end_backend(std::function<void()> backend) {
    ending().real = std::move(backend);
}

// A test's handler replaces the end; the real one closes the windows before the process leaves.
void end_program() {
    if (ending().test) {
        ending().test();
        return;
    }
    ending().call();
    std::fflush(nullptr);
    std::exit(0);
}

void set_sound_handler(TextHandler handler) {
    sound().test = std::move(handler);
}
void set_sound_backend(SoundBackend backend) {
    sound().real = std::move(backend);
}

void play_wave(const std::string& native_path) {
    if (sound().test || !sound().real || native_path.empty()) {
        play_wave(native_path, -1);
        return;
    }
    play_wave(native_path, open_for_reading(native_path).fd);
}

void play_wave(const std::string& native_path, int fd) {
    if (sound().test) {
        sound().test(native_path);
    } else if (sound().real) {
        sound().real(native_path, fd);
        return;
    }
    if (fd >= 0) ::close(fd);
}

std::string executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link the working directory stands in; if that fails too, the error code
    // overload yields an empty string instead of throwing.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

void set_windows_dir(std::string dos_path) {
    windows_dir_override() = std::move(dos_path);
}

std::string windows_dir() {
    if (!windows_dir_override().empty()) return windows_dir_override();
    // Installed: <prefix>/bin/zorven (the Debian package: /usr/games/zorven) with the sounds in
    // <prefix>/share/zorven/sounds; the build tree mirrors it: <build>/app/zorven and
    // <build>/share/zorven/sounds.
    const std::filesystem::path sounds =
        (executable_dir() / std::filesystem::path("..") / "share" / "zorven" / "sounds")
            .lexically_normal();
    // Normalising is purely textual, so the directory need not exist:
    // /usr/games/../share/zorven/sounds becomes /usr/share/zorven/sounds.
    return from_native(sounds.string());
}

void set_app_dir(std::string dos_path) {
    app_dir_override() = std::move(dos_path);
}

std::string player_data_dir() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An empty HOME counts as unset. The password entry comes next, then the root, which gives
        // /.local/share/zorven.
        if (home == nullptr || *home == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
        }
        base = fs::path(home) / ".local" / "share";
    }
    std::string dir = (base / "zorven").lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string app_dir() {
    if (!app_dir_override().empty()) return app_dir_override();
#ifdef _WIN32
    return from_native(executable_dir());
#else
    return from_native(player_data_dir());
#endif
}

void set_current_dir(std::string dos_path) {
    current_dir_override() = std::move(dos_path);
}

std::string current_dir() {
    if (!current_dir_override().empty()) return current_dir_override();
    std::error_code ec;
    // A working directory named in Shift-JIS bytes is shown decoded, as the picker lists it.
    return from_native(decoded_native(std::filesystem::current_path(ec).string()));
}

}  // namespace zorven::platform
