/*
 * Hands messages, sounds and the end of the run to whichever handler is installed when the call is
 * made, and works out the program's directories. A test handler takes precedence over the backend;
 * with neither, a message goes to stderr and a sound is dropped. The directory getters for which
 * an override can be set return it unless it is empty, and otherwise compute the path afresh on
 * each call.
 */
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

// Both slots are kept apart so that clearing `test` uncovers `real` again without installing it a
// second time.
struct Seam {
    TextHandler test;
    TextHandler real;
};

// A function-local static is built on first use, so a handler can be installed even during another
// file's static initialisation.
Seam& msgbox() {
    static Seam s;
    return s;
}
Seam& sound() {
    static Seam s;
    return s;
}
std::function<void()>& end_test() {
    static std::function<void()> f;
    return f;
}
std::function<void()>& end_real() {
    static std::function<void()> f;
    return f;
}
// Empty means no override, so setting an empty string brings back the computed directory.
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
    if (msgbox().test) {
        msgbox().test(text);
    } else if (msgbox().real) {
        msgbox().real(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void set_end_handler(std::function<void()> handler) {
    end_test() = std::move(handler);
}
void set_end_backend(std::function<void()> backend) {
    end_real() = std::move(backend);
}

void end_program() {
    // With a test handler this function returns, so the caller's following code does run; on the
    // path below it never does.
    if (end_test()) {
        end_test()();
        return;
    }
    // A backend that returns still ends in the exit below, with status 0.
    if (end_real()) end_real()();
    std::fflush(nullptr);
    std::exit(0);
}

void set_sound_handler(TextHandler handler) {
    sound().test = std::move(handler);
}
void set_sound_backend(TextHandler backend) {
    sound().real = std::move(backend);
}

void play_wave(const std::string& native_path) {
    if (sound().test) {
        sound().test(native_path);
    } else if (sound().real) {
        sound().real(native_path);
    }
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
