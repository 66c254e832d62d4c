// The program's directory is the player's own data directory of the game, never the directory
// of the executable (which an installed copy cannot write).

#include "platform/services.h"

#include "platform/paths.h"

#include <cstdlib>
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

}  // namespace
}  // namespace zorven::platform
