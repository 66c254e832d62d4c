// SPDX-License-Identifier: MIT
// The program's start: what it sets up for the whole process before the first window.

#include "windows/program.h"

#include "chardata/chardata.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

// The start ignores the file size signal, so that a save past the file size limit fails with
// EFBIG and is reported with the save's message, leaving no temporary file, instead of the
// signal killing the program in the middle of the save.
TEST(ProgramStart, SaveUnderAFileSizeLimitIsReportedNotKilled) {
    testing::close_all_forms();
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    start_program();
    struct sigaction started {};
    ::sigaction(SIGXFSZ, nullptr, &started);
    testing::close_all_forms();
    platform::set_sound_backend({});
    // With the signal at its default, the save below would kill this test program.
    ASSERT_EQ(started.sa_handler, SIG_IGN);

    std::string templ = (fs::temp_directory_path() / "zorven-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const fs::path dir = templ;
    CHDFNAME[2] = platform::from_native((dir / "A.CHD").string());
    testing::message_boxes().clear();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    SAVECHD(2);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(testing::message_boxes(),
              std::vector<std::string>{"ファイルが作れません/SAVECHD/" + CHDFNAME[2] + "/ " +
                                       std::to_string(EFBIG)});
    EXPECT_TRUE(fs::is_empty(dir));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The start puts right what a save killed in the last run left: a file rewritten in place has
// its old contents back from the journal, whole, before any window reads it, and the journal
// goes.
TEST(ProgramStart, PutsRightASaveKilledInTheLastRun) {
    testing::close_all_forms();
    std::string templ = (fs::temp_directory_path() / "zorven-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const fs::path dir = templ;
    platform::set_app_dir(platform::from_native((dir / "data").string()));
    const std::string a = (dir / "A.CHD").string(), b = (dir / "B.CHD").string();
    const std::string old = "NAME=old\r\n" + std::string(100000, 'o');
    ASSERT_EQ(platform::replace_file(a, old), 0);
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Killed half-way through the rewrite, the first new bytes over the old ones.
        platform::set_save_step_handler([a](const platform::SaveStep& s) {
            if (s.op == "rewrite") {
                const std::string torn = "NAME=new";
                (void)!::truncate(a.c_str(), 50000);
                std::fstream(a, std::ios::in | std::ios::out | std::ios::binary) << torn;
                ::raise(SIGKILL);
            }
            return 0;
        });
        ::_exit(platform::replace_file(a, "NAME=new\r\n"));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(platform::read_whole_file(a, 1 << 20).bytes, old) << "the save was not cut short";

    start_program();
    testing::close_all_forms();
    platform::set_sound_backend({});
    platform::set_app_dir("");

    EXPECT_EQ(platform::read_whole_file(a, 1 << 20).bytes, old);
    EXPECT_EQ(platform::read_whole_file(b, 1 << 20).bytes, old);
    EXPECT_TRUE(fs::is_empty(dir / "data"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zorven
