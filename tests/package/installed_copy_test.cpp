// SPDX-License-Identifier: MIT
// The installed copy as a new player meets it: the Debian package built from this build and
// unpacked with dpkg -x, its usr/ mounted read-only in a mount namespace of the game's own (as an
// installed /usr is), HOME a fresh directory, the working directory holding a wave file. With real
// pointer clicks and keys under an Xvfb of its own the editor picks that wave for seat 2 (copied
// into ~/.local/share/zorven), its test button plays it and the default-sound test button beside
// it plays too, the character is saved, loaded into seat 3, and a game on the test course is
// played in which every seat's greeting and every move finds its sound.
//
// A sound counts as played when the player reads its file (inotify IN_ACCESS): the existence test
// before it only opens the file, and the copy only writes into the data directory.
//
// Needs root for the read-only bind mount; skipped otherwise.

#include "tests/package/package_support.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zorven::testing;

// What xdotool writes to its standard output, without the line end.
std::string xdo(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out = run(all).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A short 16-bit mono wave of our own: 0.2 s of a quiet 660 Hz tone.
std::string bell_wave() {
    const std::uint32_t rate = 22050, frames = rate / 5;
    std::string pcm;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(3000 * std::sin(2 * M_PI * 660.0 * i / rate));
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    return "RIFF" + u32(36 + static_cast<std::uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) +
           u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
           u32(static_cast<std::uint32_t>(pcm.size())) + pcm;
}

struct Place {
    int left, top, width, height;
};

// Controls by their places in the form catalogue (twips).
const Place cmdCSSETUP{4560, 2160, 2775, 615};
const Place cmbCSSETUP{5880, 1200, 2895, 390};
const Place cmdMESSETUP_seat2{2400, 2520, 2655, 375};
const Place cmdMESSETUP_seat3{2400, 3480, 2655, 375};
const Place cmdGAMESTART{5880, 3240, 3495, 615};
const Place cmdLOADCHD{6720, 240, 2655, 615};
const Place cmdSAVECHD{7320, 840, 2055, 495};
const Place cmdRET{6840, 4680, 2535, 615};
const Place txtMESNAI_hello{7200, 3000, 2055, 405};
const Place txtWAVFNAME_hello{7320, 3720, 2055, 405};
const Place cmdGETWAVFNAME_up{3840, 3120, 1575, 375};
const Place cmdWAVTEST_up{5640, 3120, 735, 375};
const Place cmdWAVTEST_keep{5640, 3960, 735, 375};
const Place txtGFFNAME{240, 360, 3495, 405};
const Place File1_first_row{240, 840, 3495, 240};
const Place cmdOK{7440, 240, 1215, 615};
const Place lblCARD_1{360, 840, 1575, 375};
const Place cmdENDDISPSC{3120, 3360, 2055, 495};
const Place cmdDAME{3000, 600, 2655, 375};

class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the read-only mount of usr/ needs root";
        scratch_ = make_scratch("zorven-installed");
        ASSERT_FALSE(scratch_.empty());
        fs::path deb;
        ASSERT_NO_FATAL_FAILURE(build_and_unpack(scratch_, deb));
        usr_ = scratch_ / "root" / "usr";
        exe_ = fs::exists(usr_ / "games" / "zorven") ? usr_ / "games" / "zorven"
                                                     : usr_ / "bin" / "zorven";
        ASSERT_TRUE(fs::exists(exe_)) << "no usr/games/zorven or usr/bin/zorven in the package";
        for (const char* d : {"home", "work", "runtime"}) fs::create_directory(scratch_ / d);
        fs::permissions(scratch_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(scratch_ / "runtime" / "client.conf") << "autospawn = no\n";
        std::ofstream(scratch_ / "work" / "BELL.WAV", std::ios::binary) << bell_wave();
    }
    void TearDown() override {
        if (game_ != 0) {
            ::kill(game_, SIGTERM);
            ::waitpid(game_, nullptr, 0);
        }
        std::error_code ec;
        if (!scratch_.empty()) fs::remove_all(scratch_, ec);
    }

    // The unpacked game in a mount namespace of its own where usr/ is read-only, started from
    // the working directory with the fresh HOME and nothing else of the caller's data dirs.
    void start(const std::string& display) {
        const std::string script =
            "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && cd \"$2\" && "
            "exec \"$1\"";
        std::vector<std::string> args = {
            "unshare", "-m",          "sh",          "-c",
            script,    usr_.string(), exe_.string(), (scratch_ / "work").string()};
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string kv = *e;
            const std::string key = kv.substr(0, kv.find('='));
            if (key == "HOME" || key == "DISPLAY" || key == "QT_QPA_PLATFORM" ||
                key.rfind("XDG_", 0) == 0 || key.rfind("PULSE_", 0) == 0) {
                continue;
            }
            env.push_back(kv);
        }
        const fs::path runtime = scratch_ / "runtime";
        env.push_back("HOME=" + (scratch_ / "home").string());
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env.push_back("PULSE_CLIENTCONFIG=" + (runtime / "client.conf").string());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&game_, "unshare", nullptr, nullptr, argv.data(), envp.data()), 0);
    }

    bool running() const { return game_ != 0 && ::waitpid(game_, nullptr, WNOHANG) == 0; }

    void shot(const std::string& name) const {
        run({"import", "-window", "root", ZORVEN_ARTIFACTS_DIR "/installed-" + name + ".png"});
    }

    // The visible windows of the game whose caption is exactly this one.
    static std::vector<std::string> windows(const std::string& caption) {
        std::vector<std::string> ids;
        for (const std::string& id : search_windows({"--onlyvisible", "--class", "^zorven$"})) {
            if (xdo({"getwindowname", id}) == caption) ids.push_back(id);
        }
        return ids;
    }

    // The one window with this caption once it is there (bounded), else empty and a shot.
    std::string window(const std::string& caption) const {
        for (int i = 0; i < 300 && running(); ++i) {
            const auto ids = windows(caption);
            if (ids.size() == 1) return ids.front();
            std::this_thread::sleep_for(50ms);
        }
        shot("missing");
        ADD_FAILURE() << "no window " << caption;
        return {};
    }

    bool gone(const std::string& id) const {
        for (int i = 0; i < 300; ++i) {
            const auto ids = windows("ZORVEN");
            bool there = false;
            for (const auto& w : ids) there = there || w == id;
            if (!there) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The message box now shown (the one window captioned "ZORVEN").
    std::string box() const { return window("ZORVEN"); }

    // Confirms a message box with Return once it has the keyboard.
    bool confirm(const std::string& id) const {
        if (id.empty()) return false;
        for (int i = 0; i < 100 && xdo({"getwindowfocus"}) != id; ++i) {
            xdo({"windowfocus", id});
            std::this_thread::sleep_for(50ms);
        }
        xdo({"key", "Return"});
        return gone(id);
    }

    // No message box comes within a while.
    bool no_box() const {
        for (int i = 0; i < 15; ++i) {
            if (!windows("ZORVEN").empty()) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    static void click(const std::string& window, const Place& c) {
        xdo({"mousemove", "--window", window, std::to_string((c.left + c.width / 2) / 15),
             std::to_string((c.top + c.height / 2) / 15), "click", "1"});
        std::this_thread::sleep_for(200ms);
    }

    static void type_over(const std::string& window, const Place& box, const std::string& ascii) {
        click(window, box);
        xdo({"key", "ctrl+a"});
        xdo({"type", "--delay", "30", ascii});
        std::this_thread::sleep_for(200ms);
    }

    // Picks the first file the picker lists, or types a name after its directory, and confirms.
    void pick(const std::string& typed = "") const {
        const std::string p = window("ファイル名取得");
        ASSERT_FALSE(p.empty());
        if (typed.empty()) {
            click(p, File1_first_row);
        } else {
            click(p, txtGFFNAME);
            xdo({"key", "End"});
            xdo({"type", "--delay", "30", typed});
        }
        shot("picker" + typed);
        click(p, cmdOK);
        ASSERT_TRUE(gone(p));
    }

    fs::path scratch_, usr_, exe_;
    pid_t game_ = 0;
};

TEST_F(InstalledCopy, WavePickedSavedLoadedAndPlayedFromTheDataDirectory) {
    Display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const fs::path data = scratch_ / "home" / ".local" / "share" / "zorven";
    const fs::path sounds = usr_ / "share" / "zorven" / "sounds";
    Reads reads(IN_ACCESS);
    ASSERT_TRUE(reads.watch(sounds, "own"));
    std::set<std::string> usr_before;
    for (const auto& e : fs::recursive_directory_iterator(usr_)) usr_before.insert(e.path());

    start(display.name());
    std::string w;

    // The title, the settings with the two-turn test course (one step down the list).
    ASSERT_FALSE((w = window("ZORVEN for WINDOWS")).empty());
    click(w, cmdCSSETUP);
    const std::string settings = "「ZORVEN for WINDOWS」 ゲーム設定";
    ASSERT_FALSE((w = window(settings)).empty());
    click(w, cmbCSSETUP);
    xdo({"key", "Down"});
    std::this_thread::sleep_for(300ms);

    // Seat 2 picks the wave of the working directory for a speed rise: it is copied into the
    // player's data directory, which is made for it.
    click(w, cmdMESSETUP_seat2);
    const std::string editor = "メッセージセットアップ画面";
    ASSERT_FALSE((w = window(editor)).empty());
    click(w, cmdGETWAVFNAME_up);
    pick();
    ASSERT_TRUE(confirm(box()));  // "...「ZORVEN」ディレクトにコピーします..."
    ASSERT_TRUE(no_box()) << "the copy failed";
    EXPECT_EQ(read_file(data / "BELL.WAV"), read_file(scratch_ / "work" / "BELL.WAV"));
    ASSERT_TRUE(reads.watch(data, "data"));
    reads.take();
    shot("editor-picked");

    // Its test button plays the copy, and the one beside it the default sound, which is not in
    // the data directory but among the game's own sounds; neither reports a missing file.
    click(w, cmdWAVTEST_up);
    EXPECT_TRUE(no_box()) << "the picked wave was reported missing";
    EXPECT_EQ(reads.take(), std::set<std::string>{"data/BELL.WAV"});
    click(w, cmdWAVTEST_keep);
    EXPECT_TRUE(no_box()) << "the default sound was reported missing";
    EXPECT_EQ(reads.take(), std::set<std::string>{"own/DING.WAV"});

    // A greeting with the same wave, typed; then saved into the working directory.
    type_over(w, txtMESNAI_hello, "hello");
    type_over(w, txtWAVFNAME_hello, "BELL.WAV");
    click(w, cmdSAVECHD);
    pick("E2E.CHD");
    ASSERT_TRUE(confirm(box()));  // "...にｾｰﾌﾞします"
    EXPECT_TRUE(no_box()) << "the save failed";
    const std::string saved = read_file(scratch_ / "work" / "E2E.CHD");
    for (const char* entry : {"\r\nWAVFSUP=BELL.WAV\r\n", "\r\nWAVFSKEEP=DING.WAV\r\n",
                              "\r\nPMHELLO=hello\r\n", "\r\nWAVFHELLO=BELL.WAV\r\n"}) {
        EXPECT_NE(saved.find(entry), std::string::npos) << entry << saved;
    }
    click(w, cmdRET);

    // Seat 3 loads it (the only character file the picker lists).
    ASSERT_FALSE((w = window(settings)).empty());
    click(w, cmdMESSETUP_seat3);
    ASSERT_FALSE((w = window(editor)).empty());
    click(w, cmdLOADCHD);
    pick();
    ASSERT_TRUE(confirm(box()));  // "...をﾛｰﾄﾞします"
    EXPECT_TRUE(no_box()) << "the load failed";
    shot("editor-seat3-loaded");
    click(w, cmdRET);

    // The game: seats 2 and 3 greet with the copied wave, each sound before its box.
    ASSERT_FALSE((w = window(settings)).empty());
    reads.take();
    click(w, cmdGAMESTART);
    for (int seat : {2, 3}) {
        const std::string b = box();
        ASSERT_FALSE(b.empty()) << "seat " << seat << " did not greet";
        EXPECT_EQ(reads.take(), std::set<std::string>{"data/BELL.WAV"}) << "seat " << seat;
        ASSERT_TRUE(confirm(b));
    }

    // Two turns: every move of every seat plays a sound found in the data directory or among
    // the game's own sounds (the copy for a rise, the defaults otherwise).
    const std::set<std::string> move_sounds = {"data/BELL.WAV", "own/TADA.WAV", "own/DING.WAV",
                                               "own/CHORD.WAV"};
    ASSERT_FALSE((w = window("ZORVEN for WINDOWS 0.59P")).empty());
    for (int turn = 1; turn <= 2; ++turn) {
        click(w, lblCARD_1);
        for (int seat = 1; seat <= 3; ++seat) {
            SCOPED_TRACE("turn " + std::to_string(turn) + ", seat " + std::to_string(seat));
            const std::string b = box();
            ASSERT_FALSE(b.empty());
            const std::set<std::string> heard = reads.take();
            ASSERT_EQ(heard.size(), 1u) << "no sound, or more than one, before the move's box";
            EXPECT_EQ(move_sounds.count(*heard.begin()), 1u) << *heard.begin();
            if (seat == 1) {
                EXPECT_NE(*heard.begin(), "data/BELL.WAV");
            }
            if (turn == 1 && seat == 2) shot("move-seat2");
            ASSERT_TRUE(confirm(b));
        }
    }

    // The result with its chime, then the end.
    const auto result = [&] {
        for (int i = 0; i < 300; ++i) {
            const auto ids = search_windows({"--onlyvisible", "--name", "結果発表"});
            if (!ids.empty()) return ids.front();
            std::this_thread::sleep_for(50ms);
        }
        return std::string();
    }();
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(reads.take(), std::set<std::string>{"own/CHIMES.WAV"});
    click(result, cmdENDDISPSC);
    ASSERT_FALSE((w = window("リプレイ確認")).empty());
    click(w, cmdDAME);
    int status = -1;
    for (int i = 0; i < 100 && game_ != 0; ++i) {
        if (::waitpid(game_, &status, WNOHANG) == game_) game_ = 0;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(game_, 0) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The player's files are in the data directory and the working directory; the installed
    // tree is as it was unpacked.
    std::set<std::string> usr_after;
    for (const auto& e : fs::recursive_directory_iterator(usr_)) usr_after.insert(e.path());
    EXPECT_EQ(usr_after, usr_before);
    std::set<std::string> in_data;
    for (const auto& e : fs::directory_iterator(data)) in_data.insert(e.path().filename());
    EXPECT_EQ(in_data, std::set<std::string>{"BELL.WAV"});
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
