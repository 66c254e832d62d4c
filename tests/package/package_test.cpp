// The Debian package as a user gets it: cpack builds it from this build, lintian checks it, dpkg -x
// unpacks it into a scratch directory, and the unpacked game, its sounds, its desktop files and its
// documentation are what is checked.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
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

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a program (searched on PATH) with the current environment; its stdout and stderr together.
Outcome run(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    Outcome r;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
    ::close(fds[0]);
    if (rc != 0) return r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        std::string dir = (fs::temp_directory_path() / "zorven-package-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        scratch_ = dir;
        const Outcome pack = run({ZORVEN_CPACK, "--config", ZORVEN_BINARY_DIR "/CPackConfig.cmake",
                                  "-G", "DEB", "-B", (scratch_ / "out").string()});
        ASSERT_EQ(pack.status, 0) << pack.out;
        for (const auto& e : fs::directory_iterator(scratch_ / "out")) {
            if (e.path().extension() == ".deb") deb_ = e.path();
        }
        ASSERT_FALSE(deb_.empty()) << pack.out;
        const Outcome unpack = run({"dpkg", "-x", deb_.string(), root().string()});
        ASSERT_EQ(unpack.status, 0) << unpack.out;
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

// The package depends on Debian's own package names for Qt, ICU and the Japanese font, and
// holds the game, its four sounds and desktop files that name what the package really ships.
TEST_F(Package, DeclaresDebianDependenciesAndShipsWhatItsDesktopFilesName) {
    const Outcome control = run({"dpkg-deb", "-f", deb_.string(), "Package", "Depends"});
    ASSERT_EQ(control.status, 0) << control.out;
    EXPECT_EQ(field(control.out, "Package", ": "), "zorven");
    const std::string depends = field(control.out, "Depends", ": ");
    for (const char* name : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6multimedia6",
                             "libicu[0-9]+", "fonts-ipafont-gothic"}) {
        EXPECT_TRUE(
            std::regex_search(depends, std::regex(std::string("(^|, )") + name + "( |,|$)")))
            << name << " missing from: " << depends;
    }
    EXPECT_EQ(depends.find("Qt6::"), std::string::npos) << depends;

    // The game is in Debian's place for games, and nothing is left in usr/bin.
    const fs::path share = root() / "usr/share";
    EXPECT_EQ(::access((root() / "usr/games/zorven").c_str(), X_OK), 0);
    EXPECT_FALSE(fs::exists(root() / "usr/bin"));
    for (const char* wav : {"TADA.WAV", "DING.WAV", "CHORD.WAV", "CHIMES.WAV"}) {
        const fs::path p = share / "zorven/sounds" / wav;
        ASSERT_TRUE(fs::is_regular_file(p)) << p;
        EXPECT_EQ(read_text(p).substr(0, 4), "RIFF") << p;
    }

    const fs::path desktop = share / "applications/io.github.zorven.zorven.desktop";
    const fs::path metainfo = share / "metainfo/io.github.zorven.zorven.metainfo.xml";
    // The menu entry starts the game by its name, found on the PATH (which holds /usr/games).
    const std::string entry = read_text(desktop);
    EXPECT_EQ(field(entry, "Exec", "="), "zorven");
    EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps" /
                                    (field(entry, "Icon", "=") + ".svg")));
    EXPECT_NE(read_text(metainfo).find("<launchable type=\"desktop-id\">" +
                                       desktop.filename().string() + "</launchable>"),
              std::string::npos);

    const Outcome desktop_check = run({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(desktop_check.status, 0) << desktop_check.out;
    EXPECT_EQ(desktop_check.out, "");
    const Outcome appstream_check =
        run({"appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(appstream_check.status, 0) << appstream_check.out;
}

// Debian's package checker finds nothing to report: no error and no warning, and in a build with
// Debian's hardening flags (the release preset) not even an informational tag. (A build without
// them, such as the debug preset, is told apart by the hardening tags alone.)
TEST_F(Package, LintianReportsNothing) {
    const Outcome lint = run({"lintian", "--info", deb_.string()});
    EXPECT_EQ(lint.status, 0) << lint.out;
    std::vector<std::string> reported;
    std::istringstream in(lint.out);
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, std::regex("^[A-Z]: zorven"))) continue;
#ifndef ZORVEN_HARDENED
        if (std::regex_search(line, std::regex("^I: zorven: hardening-no-"))) continue;
#endif
        reported.push_back(line);
    }
    EXPECT_TRUE(reported.empty()) << lint.out;
}

// The licence as Debian reads it, the changelog and the manual page, where Debian looks for them.
TEST_F(Package, ShipsCopyrightChangelogAndAManualPageThatRendersCleanly) {
    const fs::path doc = root() / "usr/share/doc/zorven";
    const std::string copyright = read_text(doc / "copyright");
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
    ASSERT_EQ(changelog.status, 0) << changelog.out;
    EXPECT_EQ(changelog.out.rfind("zorven (" ZORVEN_VERSION ") ", 0), 0u) << changelog.out;

    // groff with every warning on has nothing to say, and man renders the page.
    const fs::path page = root() / "usr/share/man/man6/zorven.6.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    const Outcome groff =
        run({"sh", "-c", "zcat \"$1\" | groff -ww -z -man -Tutf8", "sh", page.string()});
    EXPECT_EQ(groff.status, 0) << groff.out;
    EXPECT_EQ(groff.out, "");
    ::setenv("MANWIDTH", "80", 1);
    const Outcome man = run({"man", "--warnings", "-P", "cat", "-l", page.string()});
    EXPECT_EQ(man.status, 0) << man.out;
    for (const char* part : {"zorven - small card race", "OPTIONS", "takes no options",
                             "~/.local/share/zorven", "/usr/share/zorven/sounds"}) {
        EXPECT_NE(man.out.find(part), std::string::npos) << part << " missing from:\n" << man.out;
    }
}

// A display of our own: Xvfb picks a free display number and tells it through a pipe.
class Display {
public:
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ != 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~Display() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// Window ids of the visible windows whose name matches, waiting for one for up to 30 s.
std::vector<std::string> wait_windows(const std::string& name_regex) {
    const Outcome r = run(
        {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", name_regex});
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

// A message box carries only the toolkit's title, which xdotool's name search does not see: it is
// the one visible window of the program named "ZORVEN". Waits for up to 30 s.
std::vector<std::string> wait_message_box() {
    for (int i = 0; i < 600; ++i) {
        std::vector<std::string> boxes;
        std::istringstream in(
            run({"xdotool", "search", "--onlyvisible", "--class", "^zorven$"}).out);
        for (std::string id; in >> id;) {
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
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, sounds.c_str(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(watch, (root() / "usr/lib/zorven").c_str(), IN_OPEN), 0);
    auto opened = [watch] {
        std::set<std::string> names;
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0) names.insert(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    };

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
    const auto opened_at_title = opened();
    EXPECT_TRUE(opened_at_title.count("CHIMES.WAV")) << "the sound directory was not looked up";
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
            const auto sounds_of_move = opened();
            EXPECT_TRUE(sounds_of_move.count("TADA.WAV") || sounds_of_move.count("DING.WAV") ||
                        sounds_of_move.count("CHORD.WAV"))
                << "no move sound was opened from the unpacked tree";
            // The first sound loads the player, found from usr/games as from usr/bin.
            EXPECT_TRUE(opened_at_title.count("libzorven_sound.so") ||
                        sounds_of_move.count("libzorven_sound.so"))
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
    ::close(watch);
}

}  // namespace
