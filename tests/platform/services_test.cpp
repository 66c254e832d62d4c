// SPDX-License-Identifier: MIT
// The program's directory is the player's own data directory of the game, never the directory
// of the executable (which an installed copy cannot write); the default sounds lie in
// share/zorven/sounds beside the executable's directory; the working directory is named as the
// picker shows it, a Shift-JIS name decoded.

#include "platform/services.h"

#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace zorven::platform {
namespace {

// Sets or unsets an environment variable for one scope, restoring it afterwards.
class Env {
public:
    Env(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Env() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// $XDG_DATA_HOME/zorven when the variable holds an absolute path; otherwise (unset, empty,
// relative) ~/.local/share/zorven; without HOME the account's home directory.
TEST(PlayerDataDir, FollowsXdgDataHomeOrTheHomeDirectory) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string dir;
    };
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string account = pw->pw_dir;
    const Case cases[] = {
        {"/data/ann", "/home/ann", "/data/ann/zorven"},
        {"/data/ann/", "/home/ann", "/data/ann/zorven"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share/zorven"},
        {"", "/home/ann", "/home/ann/.local/share/zorven"},
        {"data/ann", "/home/ann", "/home/ann/.local/share/zorven"},
        {"~/data", "/home/ann/", "/home/ann/.local/share/zorven"},
        {std::nullopt, std::nullopt, account + (account == "/" ? "" : "/") + ".local/share/zorven"},
    };
    set_app_dir("");
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg.value_or("(unset)") +
                     " HOME=" + c.home.value_or("(unset)"));
        Env xdg("XDG_DATA_HOME", c.xdg);
        Env home("HOME", c.home);
        EXPECT_EQ(player_data_dir(), c.dir);
        EXPECT_EQ(app_dir(), from_native(c.dir));
    }
}

// The seam overrides the rule, and an empty value restores it.
TEST(PlayerDataDir, SeamOverridesTheRule) {
    Env xdg("XDG_DATA_HOME", "/data/bob");
    set_app_dir("C:\\PROG");
    EXPECT_EQ(app_dir(), "C:\\PROG");
    set_app_dir("");
    EXPECT_EQ(app_dir(), "C:\\data\\bob\\zorven");
}

// Off Windows the default sounds are looked for in <prefix>/share/zorven/sounds, <prefix> being
// the directory above the executable's own (/usr/games/zorven: /usr/share/zorven/sounds; the build
// tree mirrors it); the seam overrides that, and an empty value restores it.
TEST(WindowsDir, TheSoundsBesideTheExecutable) {
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string prefix = exe;
    prefix.erase(prefix.rfind('/'));  // the executable's directory
    prefix.erase(prefix.rfind('/'));  // the one above it
    std::string expected = "C:" + prefix + "/share/zorven/sounds";
    for (char& c : expected) {
        if (c == '/') c = '\\';
    }
    set_windows_dir("");
    EXPECT_EQ(windows_dir(), expected);
    set_windows_dir("C:\\WINDOWS");
    EXPECT_EQ(windows_dir(), "C:\\WINDOWS");
    set_windows_dir("");
    EXPECT_EQ(windows_dir(), expected);
}

// The working directory, as the picker's lists start from it: its path as it is, or with a part
// stored in Shift-JIS bytes decoded; the seam overrides it.
TEST(CurrentDir, NamesTheWorkingDirectoryDecoded) {
    namespace fs = std::filesystem;
    std::string base_name = (fs::temp_directory_path() / "zorven-cwd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base_name.data()), nullptr);
    const fs::path base = base_name;
    struct Case {
        std::string native_part;
        std::string shown_part;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\x83\x70\x83\x62\x83\x4E", "パック"},              // パック in Shift-JIS bytes
        {"\xE3\x83\x91\xE3\x83\x83\xE3\x82\xAF", "パック"},  // the same in UTF-8
    };
    const fs::path before = fs::current_path();
    set_current_dir("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_part);
        const fs::path dir = base / c.native_part / "sub";
        fs::create_directories(dir);
        fs::current_path(dir);
        EXPECT_EQ(current_dir(), from_native(base.string()) + "\\" + c.shown_part + "\\sub");
        fs::current_path(before);
    }
    set_current_dir("C:\\WORK");
    EXPECT_EQ(current_dir(), "C:\\WORK");
    set_current_dir("");
    fs::remove_all(base);
}

}  // namespace
}  // namespace zorven::platform
