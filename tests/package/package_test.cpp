// SPDX-License-Identifier: MIT
// The Debian package as a user gets it: cpack builds it from this build, lintian checks it, dpkg -x
// unpacks it into a scratch directory, and the unpacked game, its sounds, its desktop files and its
// documentation are what is checked.

#include "tests/package/package_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zorven::testing;

// The value of "Key=" in a desktop entry or of a field in a control file ("Key: ").
std::string field(const std::string& text, const std::string& key, const std::string& sep) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + sep, 0) == 0) return line.substr(key.size() + sep.size());
    }
    return {};
}

// One package per test program: built from this build and unpacked once.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = make_scratch("zorven-package");
        ASSERT_FALSE(scratch_.empty());
        ASSERT_NO_FATAL_FAILURE(build_and_unpack(scratch_, deb_));
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!scratch_.empty()) fs::remove_all(scratch_, ec);
    }
    static fs::path root() { return scratch_ / "root"; }

    static fs::path scratch_;
    static fs::path deb_;
};
fs::path Package::scratch_;
fs::path Package::deb_;

// The package depends on Debian's own package names for Qt, ICU and the Japanese font, recommends
// the toolkit's Wayland plugin, and holds the game, its four sounds and desktop files that name
// what the package really ships.
TEST_F(Package, DeclaresDebianDependenciesAndShipsWhatItsDesktopFilesName) {
    const Outcome control = run({"dpkg-deb", "-f", deb_.string(), "Package", "Depends"});
    ASSERT_EQ(control.status, 0) << control.log();
    EXPECT_EQ(field(control.out, "Package", ": "), "zorven");
    const std::string depends = field(control.out, "Depends", ": ");
    for (const char* name : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6multimedia6",
                             "libicu[0-9]+", "fonts-ipafont-gothic"}) {
        EXPECT_TRUE(
            std::regex_search(depends, std::regex(std::string("(^|, )") + name + "( |,|$)")))
            << name << " missing from: " << depends;
    }
    EXPECT_EQ(depends.find("Qt6::"), std::string::npos) << depends;
    // Wayland sessions run the game on Wayland when the toolkit's plugin is there.
    const Outcome recommends = run({"dpkg-deb", "-f", deb_.string(), "Package", "Recommends"});
    ASSERT_EQ(recommends.status, 0) << recommends.out;
    EXPECT_EQ(field(recommends.out, "Recommends", ": "), "qt6-wayland");

    // The game is in Debian's place for games, and nothing is left in usr/bin.
    const fs::path share = root() / "usr/share";
    EXPECT_EQ(::access((root() / "usr/games/zorven").c_str(), X_OK), 0);
    EXPECT_FALSE(fs::exists(root() / "usr/bin"));
    for (const char* wav : {"TADA.WAV", "DING.WAV", "CHORD.WAV", "CHIMES.WAV"}) {
        const fs::path p = share / "zorven/sounds" / wav;
        ASSERT_TRUE(fs::is_regular_file(p)) << p;
        EXPECT_EQ(read_file(p).substr(0, 4), "RIFF") << p;
    }

    const fs::path desktop = share / "applications/io.github.zorven.zorven.desktop";
    const fs::path metainfo = share / "metainfo/io.github.zorven.zorven.metainfo.xml";
    // The menu entry starts the game by its name, found on the PATH (which holds /usr/games).
    const std::string entry = read_file(desktop);
    EXPECT_EQ(field(entry, "Exec", "="), "zorven");
    EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps" /
                                    (field(entry, "Icon", "=") + ".svg")));
    EXPECT_NE(read_file(metainfo).find("<launchable type=\"desktop-id\">" +
                                       desktop.filename().string() + "</launchable>"),
              std::string::npos);

    const Outcome desktop_check = run({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(desktop_check.status, 0) << desktop_check.log();
    EXPECT_EQ(desktop_check.log(), "");
    const Outcome appstream_check =
        run({"appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(appstream_check.status, 0) << appstream_check.log();
}

// Debian's package checker finds nothing to report: no error and no warning, and in a build with
// Debian's hardening flags (the release preset) not even an informational tag. (A build without
// them, such as the debug preset, is told apart by the hardening tags alone.)
TEST_F(Package, LintianReportsNothing) {
    const Outcome lint = run({"lintian", "--info", deb_.string()});
    EXPECT_EQ(lint.status, 0) << lint.log();
    std::vector<std::string> reported;
    // Tags on either stream count.
    std::istringstream in(lint.log());
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, std::regex("^[A-Z]: zorven"))) continue;
#ifndef ZORVEN_HARDENED
        if (std::regex_search(line, std::regex("^I: zorven: hardening-no-"))) continue;
#endif
        reported.push_back(line);
    }
    EXPECT_TRUE(reported.empty()) << lint.log();
}

// The licence as Debian reads it, the changelog and the manual page, where Debian looks for them.
TEST_F(Package, ShipsCopyrightChangelogAndAManualPageThatRendersCleanly) {
    const fs::path doc = root() / "usr/share/doc/zorven";
    const std::string copyright = read_file(doc / "copyright");
    EXPECT_EQ(
        copyright.rfind(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u);
    // The code, the generated sounds and the icon each have their stanza, all under the MIT
    // (Expat) text of LICENSE; the AppStream metadata is CC0.
    for (const char* stanza :
         {"Files: *\n", "Files: sounds/*\n", "Files: packaging/io.github.zorven.zorven.svg\n",
          "Files: packaging/io.github.zorven.zorven.metainfo.xml\n"}) {
        EXPECT_NE(copyright.find(stanza), std::string::npos) << stanza;
    }
    EXPECT_NE(copyright.find("Copyright: 2026 The ZORVEN developers\nLicense: Expat\n"),
              std::string::npos);
    EXPECT_NE(copyright.find("License: Expat\n Permission is hereby granted, free of charge,"),
              std::string::npos);

    const Outcome changelog = run({"zcat", (doc / "changelog.gz").string()});
    ASSERT_EQ(changelog.status, 0) << changelog.log();
    EXPECT_EQ(changelog.out.rfind("zorven (" ZORVEN_VERSION ") ", 0), 0u) << changelog.log();

    // groff with every warning on has nothing to say, and man renders the page.
    const fs::path page = root() / "usr/share/man/man6/zorven.6.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    const Outcome groff =
        run({"sh", "-c", "zcat \"$1\" | groff -ww -z -man -Tutf8", "sh", page.string()});
    EXPECT_EQ(groff.status, 0) << groff.log();
    EXPECT_EQ(groff.log(), "");
    ::setenv("MANWIDTH", "80", 1);
    const Outcome man = run({"man", "--warnings", "-P", "cat", "-l", page.string()});
    EXPECT_EQ(man.status, 0) << man.log();
    for (const char* part : {"zorven - small card race", "OPTIONS", "--help", "--version",
                             "~/.local/share/zorven", "/usr/share/zorven/sounds"}) {
        EXPECT_NE(man.out.find(part), std::string::npos) << part << " missing from:\n" << man.log();
    }
}

// Window ids of the visible windows whose name matches, waiting for one for up to 30 s. Only
// xdotool's standard output names windows, and only a search that ended well counts: a window
// destroyed while xdotool looks at it (the title as the settings open) ends the search with an
// X error, and the next poll looks again.
std::vector<std::string> wait_windows(const std::string& name_regex) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Outcome r;
    do {
        r = run({"xdotool", "search", "--onlyvisible", "--name", name_regex});
        if (r.status == 0) {
            const std::vector<std::string> ids = window_ids(r.out);
            if (!ids.empty()) return ids;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "no window " << name_regex << " came; the last search said: " << r.log();
    return {};
}

// A message box carries only the toolkit's title, which xdotool's name search does not see: it is
// the one visible window of the program named "ZORVEN". Waits for up to 30 s.
std::vector<std::string> wait_message_box() {
    for (int i = 0; i < 600; ++i) {
        std::vector<std::string> boxes;
        for (const std::string& id : search_windows({"--onlyvisible", "--class", "^zorven$"})) {
            if (run({"xdotool", "getwindowname", id}).out == "ZORVEN\n") boxes.push_back(id);
        }
        if (!boxes.empty()) return boxes;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool visible(const std::string& id) {
    return run({"xwininfo", "-id", id}).out.find("Map State: IsViewable") != std::string::npos;
}

// The unpacked game, started by its unpacked path with a fresh runtime directory and no sound
// server (nothing is heard, but the sound files are still looked up and opened).
TEST_F(Package, UnpackedGameStartsFindsItsSoundsAndPlaysARound) {
    Display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const fs::path runtime = scratch_ / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(runtime / "client.conf") << "autospawn = no\n";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PULSE_SERVER", ("unix:" + (runtime / "no-server").string()).c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", (runtime / "client.conf").c_str(), 1);

    // Every sound file the game opens from the unpacked tree, and its sound module.
    const fs::path sounds = root() / "usr/share/zorven/sounds";
    Reads opened(IN_OPEN);
    ASSERT_TRUE(opened.watch(sounds, "sounds"));
    ASSERT_TRUE(opened.watch(root() / "usr/lib/zorven", "lib"));

    const std::string exe = (root() / "usr/games/zorven").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t game = 0;
    ASSERT_EQ(::posix_spawn(&game, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    struct Ender {
        pid_t pid;
        ~Ender() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } ender{game};

    // Title: Tab from the note button to "ゲームへ", Space presses it.
    const auto title = wait_windows("^ZORVEN for WINDOWS$");
    ASSERT_EQ(title.size(), 1u);
    const auto opened_at_title = opened.take();
    EXPECT_TRUE(opened_at_title.count("sounds/CHIMES.WAV"))
        << "the sound directory was not looked up";
    run({"xdotool", "windowfocus", "--sync", title[0], "key", "Tab", "key", "space"});

    // Settings with the default seats (a person, two computers): the focus starts on the start
    // button.
    const auto settings = wait_windows("ゲーム設定$");
    ASSERT_EQ(settings.size(), 1u);
    run({"xdotool", "windowfocus", "--sync", settings[0], "key", "space"});

    // The game window: a click on the first card plays the person's move and both computers'
    // moves, each reported in its own message box, which Return confirms.
    const auto game_window = wait_windows("^ZORVEN for WINDOWS 0\\.59P$");
    ASSERT_EQ(game_window.size(), 1u);
    run({"xdotool", "mousemove", "--window", game_window[0], "76", "68", "click", "1"});
    std::set<std::string> boxes;
    for (int move = 1; move <= 3; ++move) {
        const auto box = wait_message_box();
        ASSERT_EQ(box.size(), 1u) << "move " << move;
        boxes.insert(box[0]);
        if (move == 1) {
            const auto sounds_of_move = opened.take();
            EXPECT_TRUE(sounds_of_move.count("sounds/TADA.WAV") ||
                        sounds_of_move.count("sounds/DING.WAV") ||
                        sounds_of_move.count("sounds/CHORD.WAV"))
                << "no move sound was opened from the unpacked tree";
            // The first sound loads the player, found from usr/games as from usr/bin.
            EXPECT_TRUE(opened_at_title.count("lib/libzorven_sound.so") ||
                        sounds_of_move.count("lib/libzorven_sound.so"))
                << "the sound module was not loaded from the unpacked tree";
        }
        run({"xdotool", "key", "Return"});
        for (int i = 0; i < 300 && visible(box[0]); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(visible(box[0])) << "move " << move << " was not confirmed";
    }
    EXPECT_EQ(boxes.size(), 3u);

    // The round is over and the game waits for the person's next card, still running.
    run({"import", "-window", "root", ZORVEN_ARTIFACTS_DIR "/unpacked_game_after_round.png"});
    EXPECT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";
    EXPECT_TRUE(visible(game_window[0]));
}

}  // namespace
