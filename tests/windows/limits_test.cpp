// SPDX-License-Identifier: MIT
// The program under real resource limits, each in a child process of this test program that
// starts the program as app/main.cpp does and plays a whole game: no thread to be had beyond
// those running (RLIMIT_NPROC for a user of the child's own: the font reader, the decoder's
// helpers and the sound player's loader are refused), one thread more (the player's audio thread
// refused), and waves over the size limit or without the memory to read them (RLIMIT_AS). Each
// time the game goes on, the font and the character file are read all the same, and the player
// is told once, in a message box, what could not be done. The child prints every message box
// and each check that failed ("FAIL: ..."); the test reads them.

#include "chardata/chardata.h"
#include "chardata/sound.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui/fonts.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/program.h"
#include "windows/settings.h"
#include "windows/title.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

const std::string no_thread_message = "スレッドが作れません/PLAYWAV/音は鳴りません";

// ---- the child: the program under a limit ----

std::vector<std::string> boxes;  // the message boxes shown, in order
int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

std::size_t tasks() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// No more threads of this user than it runs now, and `more`.
void limit_threads(std::size_t more) {
    const rlimit r{tasks() + more, tasks() + more};
    check(::setrlimit(RLIMIT_NPROC, &r) == 0, "RLIMIT_NPROC could not be set");
}

// Runs the event loop for a while.
void settle_for(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Runs the event loop until the condition holds, at most 20 s.
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QThread::msleep(5);
    }
    return done();
}

std::size_t count(const std::string& text) {
    return static_cast<std::size_t>(std::count(boxes.begin(), boxes.end(), text));
}

// A whole default game, from the title's "ゲームへ", every card played the first of the hand.
void play_a_game() {
    close_form(frmGAMEMAIN);
    open_form(frmTITLE);
    testing::settle();
    TitleWindow* title = title_window();
    check(title != nullptr, "no title window");
    if (title == nullptr) return;
    testing::click(title->cmdCSSETUP);
    testing::settle();
    SettingsWindow* settings = settings_window();
    check(settings != nullptr, "no settings window");
    if (settings == nullptr) return;
    testing::click(settings->cmdGAMESTART);
    testing::settle();
    for (int moves = 0; GAMEEND == 0 && moves < 200; ++moves) {
        GameMainWindow* game = game_main_window();
        check(game != nullptr, "no game window in the middle of the game");
        if (game == nullptr) return;
        testing::click(game->lblCARD[1]);
        testing::settle();
    }
    check(GAMEEND == 1, "the game did not come to its end");
}

// The character file of a megabyte and more that the decoder cuts into parts for its threads.
std::string big_name() {
    std::string name;
    for (int i = 0; i < 200000; ++i) name += "ぞるべん";
    return name;
}

int limited_run(const std::string& mode, const fs::path& dir) {
    // Before the application, as app/main.cpp: the font configuration's reader thread is started
    // (as on X, where it is used) and refused when no thread is to be had.
    if (mode == "no-thread") {
        limit_threads(0);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    prepare_program();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "zorven";
    char* argv[] = {name, nullptr};
    {
        QApplication app(argc, argv);
        start_program();
        platform::set_msgbox_handler([](const std::string& text) {
            boxes.push_back(text);
            std::printf("box: %s\n", text.c_str());
        });
        platform::set_end_handler([] {});
        platform::set_app_dir(platform::from_native(dir.string()));
        if (mode == "one-thread") limit_threads(1);

        // The fonts are there, read on this thread if not on one of their own.
        check(qt::missing_glyphs("ゲームへ ぞるべん", qt::ui_font()) == 0,
              "the windows' font draws boxes");
        // The character file is decoded, on this thread if not on the decoder's own.
        const std::string name_text = big_name();
        std::ofstream(dir / "BIG.CHD", std::ios::binary)
            << platform::utf8_to_cp932("NAME=" + name_text + "\r\n").value();
        CHDFNAME[2] = platform::from_native((dir / "BIG.CHD").string());
        READCHD(2);
        check(PLNAME[2] == name_text, "the big character file was not read whole");

        if (mode == "no-thread" || mode == "one-thread") {
            play_a_game();
            check(wait_until([] { return count(no_thread_message) > 0; }),
                  "no message that sounds cannot play");
            play_a_game();
            check(count(no_thread_message) == 1, "the thread's message not told exactly once");
            if (mode == "no-thread") {
                bool refused = false;
                try {
                    std::thread([] {}).join();
                } catch (const std::system_error&) {
                    refused = true;
                }
                check(refused, "the thread limit was not in effect");
            }
        } else if (mode == "waves") {
            // Over the size limit, twice: told once.
            const fs::path over = dir / "OVER.WAV";
            std::ofstream(over, std::ios::binary) << std::string("RIFF\x10\0\0\0WAVE", 12);
            fs::resize_file(over, (std::uintmax_t{64} << 20) + 1);
            const std::string too_large = "ファイルが大きすぎます/PLAYWAV/" +
                                          platform::from_native(over.string()) +
                                          "/64MB までの音声ファイルしか鳴りません";
            for (int i = 0; i < 3; ++i) PLAYWAV(platform::from_native(over.string()));
            check(wait_until([&] { return count(too_large) > 0; }),
                  "no message for a wave over the limit");
            settle_for(1000);  // the player is done with all three
            // A wave within the limit that the memory left cannot hold (read on the player's own
            // thread, under an address-space limit of what the process maps and 16 MB more).
            const fs::path big = dir / "BIG.WAV";
            {
                std::string wave = "RIFF";
                const std::uint32_t data = 40u << 20;
                const auto put = [&wave](std::uint32_t v) {
                    for (int i = 0; i < 4; ++i) wave += static_cast<char>((v >> (8 * i)) & 0xFF);
                };
                put(36 + data);
                wave += "WAVEfmt ";
                put(16);
                wave += std::string(
                    "\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16);
                wave += "data";
                put(data);
                std::ofstream(big, std::ios::binary) << wave;
                fs::resize_file(big, wave.size() + data);
            }
            const std::string no_memory = "メモリが足りません/PLAYWAV/" +
                                          platform::from_native(big.string()) +
                                          "/この音は鳴りません";
            rlimit saved{};
            ::getrlimit(RLIMIT_AS, &saved);
            std::size_t pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            rlimit tight = saved;
            tight.rlim_cur =
                pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (16u << 20);
            ::setrlimit(RLIMIT_AS, &tight);
            PLAYWAV(platform::from_native(big.string()));
            const bool told = wait_until([&] { return count(no_memory) > 0; });
            ::setrlimit(RLIMIT_AS, &saved);
            check(told, "no message for a wave without the memory to read it");
            play_a_game();
            PLAYWAV(platform::from_native(big.string()));
            ::setrlimit(RLIMIT_AS, &tight);
            PLAYWAV(platform::from_native(big.string()));
            QThread::msleep(300);
            ::setrlimit(RLIMIT_AS, &saved);
            settle_for(1000);  // what is left to tell
            check(count(too_large) == 1, "the size limit's message not told exactly once");
            check(count(no_memory) == 1, "the memory's message not told exactly once");
        }
        testing::close_all_forms();
    }
    std::printf("child done\n");
    return failures == 0 ? 0 : 1;
}

// ---- the test: the child run as a user of its own ----

struct ChildRun {
    int status = -1;
    std::string out;
};

// Runs this program in the mode as a user of its own, found with no task (as root: the limit of
// threads counts a user's tasks, and root's capabilities would pass it).
ChildRun run_limited(const std::string& mode) {
    ChildRun run;
    std::string templ = (fs::temp_directory_path() / "zorven-limits-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return run;
    const fs::path dir = templ;
    const uid_t uid = 200000 + static_cast<uid_t>(::getpid() % 100000);
    fs::create_directories(dir / "run");
    std::ofstream(dir / "client.conf") << "autospawn = no\n";
    for (const fs::path& p : {dir, dir / "run", dir / "client.conf"}) {
        if (::chown(p.c_str(), uid, uid) != 0) return run;
    }
    ::chmod((dir / "run").c_str(), 0700);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = (dir.parent_path() / (dir.filename().string() + ".out")).string();
    const std::string command =
        "env HOME=" + dir.string() + " XDG_RUNTIME_DIR=" + (dir / "run").string() +
        " PULSE_CLIENTCONFIG=" + (dir / "client.conf").string() +
        " PULSE_SERVER=unix:" + (dir / "run" / "none").string() +
        // LeakSanitizer needs a thread at exit, which the limit refuses.
        " ASAN_OPTIONS=detect_leaks=0 timeout 100 " + self + " --limited " + mode + " " +
        std::to_string(uid) + " " + dir.string() + " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    std::ostringstream s;
    s << in.rdbuf();
    run.out = s.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove(out, ec);
    return run;
}

TEST(Limits, MetWithAMessageAndTheGameGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space: no address-space limit can hold.
    const bool address_limits = false;
#else
    const bool address_limits = true;
#endif
    for (const char* mode : {"no-thread", "one-thread", "waves"}) {
        SCOPED_TRACE(mode);
        if (!address_limits && std::strcmp(mode, "waves") == 0) continue;
        const ChildRun run = run_limited(mode);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("FAIL:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("child done"), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace zorven

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--limited") == 0) {
        // As the user given, without root's groups or capabilities.
        const auto uid = static_cast<uid_t>(std::stoul(argv[3]));
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            std::printf("FAIL: could not become user %s\n", argv[3]);
            return 1;
        }
        return zorven::limited_run(argv[2], argv[4]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
