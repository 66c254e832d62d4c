// SPDX-License-Identifier: MIT
// A save killed at any moment, on each of its paths, leaves the file wholly old or wholly new
// once the program next reads it, and nothing of its own behind once the program next saves or
// starts; two saves of one file at once end with one of them whole.

#include "platform/paths.h"
#include "platform/services.h"
#include "tests/platform/scratch_dir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorven::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr gid_t other_group = 8765;

// The contents before and after: large enough that a save takes a while to write them, each
// byte telling which of the two it belongs to.
const std::string old_bytes = "old\r\n" + std::string(2'000'000, 'o');
const std::string new_bytes = "new\r\n" + std::string(3'000'000, 'n');

// What a file holds, in a word: "old", "new", or how it is torn.
std::string which(const std::string& bytes, const std::string& a = old_bytes,
                  const std::string& b = new_bytes) {
    if (bytes == a) return a == old_bytes ? "old" : "first";
    if (bytes == b) return b == new_bytes ? "new" : "second";
    const auto mixed = bytes.find_first_not_of(bytes.empty() ? '\0' : bytes.back());
    return "torn: " + std::to_string(bytes.size()) + " bytes, ending in '" +
           (bytes.empty() ? std::string() : bytes.substr(bytes.size() - 1)) +
           "', first other byte at " + std::to_string(mixed);
}

// One path of the save, and the file and player that lead to it.
struct SavePath {
    const char* what;
    bool hard_link;      // the file has a second name
    bool read_only_dir;  // its directory takes no new file
    bool other_group;    // its group is one the player is not in, which a new file cannot keep
};

const SavePath save_paths[] = {
    {"rename over the file", false, false, false},
    {"in place: hard-linked", true, false, false},
    {"in place: directory takes no new file", false, true, false},
    {"in place: a group a new file could not keep", false, false, true},
};

// Each path's file in a directory of its own, saved by the player: the unprivileged user nobody
// when the tests run as root (root may write any directory, so that only a player meets a
// read-only one), else the user running them. The player's data directory, where journals are
// kept, is a scratch of its own.
class KilledSaves : public ::testing::TestWithParam<SavePath> {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made() && data_.made());
        const SavePath& p = GetParam();
        if (p.other_group && !root_)
            GTEST_SKIP() << "only root can give a file a group the player is not in";
        dir_ = scratch_.dir() / "d";
        fs::create_directory(dir_);
        if (root_) {
            ASSERT_EQ(::chmod(scratch_.dir().c_str(), 0755), 0);
            ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chown(data_.dir().c_str(), nobody, nobody), 0);
        }
        set_app_dir(from_native(data_dir()));
    }
    void TearDown() override {
        set_app_dir("");
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
    }
    std::string data_dir() const { return (data_.dir() / "player").string(); }
    std::string target() const { return (dir_ / "T.CHD").string(); }
    std::string second() const { return (dir_ / "L.CHD").string(); }

    // The old file, as the path wants it.
    void make_old() {
        const SavePath& p = GetParam();
        ::chmod(dir_.c_str(), 0755);
        std::error_code ec;
        fs::remove(target(), ec);
        fs::remove(second(), ec);
        testing::ScratchDir::write(target(), old_bytes);
        if (root_) {
            ASSERT_EQ(::chown(target().c_str(), nobody, p.other_group ? other_group : nobody), 0);
        }
        ASSERT_EQ(::chmod(target().c_str(), 0664), 0);
        if (p.hard_link) {
            ASSERT_EQ(::link(target().c_str(), second().c_str()), 0);
        }
        if (p.read_only_dir) {
            ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
        }
    }

    // Starts a process that becomes the player and saves bytes over the file; it returns the
    // save's result as its exit status.
    pid_t start_save(const std::string& bytes, const std::function<void()>& before = {}) const {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        if (root_ &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(255);
        }
        if (before) before();
        ::_exit(replace_file(target(), bytes));
    }

    // How a process ended: "exit N" or "killed".
    static std::string ended(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return "lost";
        if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "?";
    }

    // After a save that ended as `how`: the program's next read gives the old or the new
    // contents whole (the new ones if the save said it was done), and leaves them so on the
    // disk, under every name of the file.
    void expect_whole_after_the_next_read(const std::string& how) {
        const FileRead r = read_saved_file(target(), std::size_t{64} << 20);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.error, 0);
        const std::string read = which(r.bytes);
        EXPECT_TRUE(read == "old" || read == "new") << read;
        if (how == "exit 0") {
            EXPECT_EQ(read, "new");
        }
        if (how != "killed" && how != "exit 0") {
            EXPECT_EQ(read, "old") << how;
        }
        EXPECT_EQ(which(testing::ScratchDir::read(target())), read);
        if (GetParam().hard_link) {
            EXPECT_EQ(which(testing::ScratchDir::read(second())), read);
        }
    }

    // Once the program saves again (`by_save`) or starts: nothing of a save beside the file or
    // in the data directory.
    void expect_nothing_left_after(bool by_save) {
        if (by_save) {
            EXPECT_EQ(ended(start_save("x")), "exit 0");
            EXPECT_EQ(testing::ScratchDir::read(target()), "x");
        } else {
            recover_saves();
        }
        std::set<std::string> names = {"T.CHD"};
        if (GetParam().hard_link) names.insert("L.CHD");
        EXPECT_EQ(scratch_.listing("d"), names);
        EXPECT_EQ(fs::exists(data_dir()) ? data_.listing("player") : std::set<std::string>{},
                  std::set<std::string>{});
    }

    const bool root_ = ::geteuid() == 0;
    testing::ScratchDir scratch_{"zorven-kill"};
    testing::ScratchDir data_{"zorven-kill-data"};
    fs::path dir_;
};

// Killed at random moments, whole old or whole new, and nothing left: half the saves from
// their start to past their end (the time one whole save takes), half (where the file is
// rewritten in place) from the start of the rewrite to past the moment its bytes are all
// written, the short time in which a rewrite without a journal is torn. The save tells the
// test through a pipe when it begins the rewrite and when it flushes it.
TEST_P(KilledSaves, AtRandomMomentsLeaveTheFileWhole) {
    using Clock = std::chrono::steady_clock;
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const std::string file = target();
    const auto tell = [&] {
        ::close(told[0]);
        set_save_step_handler([w = told[1], file](const SaveStep& s) {
            if (s.op == "rewrite" || (s.op == "fsync" && s.path == file)) (void)!::write(w, "s", 1);
            return 0;
        });
    };
    // Waits at most 10 s for the save to tell a step.
    const auto step = [&] {
        pollfd p{told[0], POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 10000) == 1 && ::read(told[0], &c, 1) == 1;
    };
    const auto us = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };

    make_old();
    const auto began = Clock::now();
    const pid_t measured = start_save(new_bytes, tell);
    long rewrite = 0;
    if (GetParam().hard_link || GetParam().read_only_dir || GetParam().other_group) {
        ASSERT_TRUE(step()) << "the rewrite never began";
        const auto rewriting = Clock::now();
        ASSERT_TRUE(step()) << "the rewrite was never flushed";
        rewrite = us(Clock::now() - rewriting);
    }
    ASSERT_EQ(ended(measured), "exit 0");
    const long whole = us(Clock::now() - began);
    expect_whole_after_the_next_read("exit 0");

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int i = 0; i < 40; ++i) {
        const bool in_rewrite = rewrite > 0 && i % 2 == 1;
        const long delay = std::uniform_int_distribution<long>(
            0, (in_rewrite ? rewrite : whole) * 12 / 10)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed " + std::to_string(delay) +
                     " us after the " + (in_rewrite ? "rewrite began, of " : "start, of ") +
                     std::to_string(in_rewrite ? rewrite : whole));
        make_old();
        const pid_t pid = start_save(new_bytes, tell);
        if (in_rewrite) {
            EXPECT_TRUE(step()) << "the rewrite never began";
        }
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(pid, SIGKILL);
        const std::string how = ended(pid);
        // What the save told and did not read: nothing is left for the next one.
        for (pollfd p{told[0], POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {
            char c = 0;
            if (::read(told[0], &c, 1) != 1) break;
        }
        expect_whole_after_the_next_read(how);
        expect_nothing_left_after(i % 4 < 2);
    }
    ::close(told[0]);
    ::close(told[1]);
}

// Killed just before each step that decides what is on the disk (each flush, rename and
// rewrite the seam announces), and at its end: whole old or whole new, and nothing left.
TEST_P(KilledSaves, BeforeEachStepLeaveTheFileWhole) {
    static int steps = 0;
    static int kill_at = -1;
    make_old();
    steps = 0;
    kill_at = -1;
    const auto count = [] {
        set_save_step_handler([](const SaveStep&) {
            ++steps;
            return 0;
        });
    };
    const pid_t counted = start_save(new_bytes, [&] {
        count();
        const int err = replace_file(target(), new_bytes);
        ::_exit(err == 0 ? steps : 200);
    });
    const std::string how = ended(counted);
    ASSERT_EQ(how.rfind("exit ", 0), 0u) << how;
    const int all = std::stoi(how.substr(5));
    ASSERT_GT(all, 0) << "no step announced";
    ASSERT_LT(all, 200) << "the save failed";

    for (int k = 0; k < all; ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k + 1) + " of " + std::to_string(all));
        make_old();
        const pid_t pid = start_save(new_bytes, [k] {
            kill_at = k;
            steps = 0;
            set_save_step_handler([](const SaveStep&) {
                if (steps++ == kill_at) ::raise(SIGKILL);
                return 0;
            });
        });
        expect_whole_after_the_next_read(ended(pid));
        expect_nothing_left_after(k % 2 == 1);
    }
}

// Two players' saves of one file started at the same moment: both are reported done, one after
// the other, and the file is wholly one of the two, never a mix.
TEST_P(KilledSaves, TwoAtOnceEndWithOneWhole) {
    const std::string first = "first\r\n" + std::string(3'000'000, 'a');
    const std::string second_bytes = "second\r\n" + std::string(2'000'000, 'b');
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        make_old();
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const auto wait_for_go = [&] {
            char c = 0;
            ::close(go[1]);
            (void)!::read(go[0], &c, 1);
        };
        const pid_t a = start_save(first, wait_for_go);
        const pid_t b = start_save(second_bytes, wait_for_go);
        ::close(go[0]);
        ::close(go[1]);  // both start now
        EXPECT_EQ(ended(a), "exit 0");
        EXPECT_EQ(ended(b), "exit 0");
        const std::string now = which(testing::ScratchDir::read(target()), first, second_bytes);
        EXPECT_TRUE(now == "first" || now == "second") << now;
        const FileRead r = read_saved_file(target(), std::size_t{64} << 20);
        EXPECT_EQ(which(r.bytes, first, second_bytes), now);
        if (GetParam().hard_link) {
            EXPECT_EQ(which(testing::ScratchDir::read(second()), first, second_bytes), now);
        }
        expect_nothing_left_after(false);
    }
}

// The paths that rewrite the file in place, and so keep a journal of its old contents.
class KilledInPlace : public KilledSaves {
protected:
    // A save killed half-way through its rewrite: the new contents' first bytes over the old.
    void kill_in_the_rewrite() {
        make_old();
        const std::string file = target();
        const pid_t pid = start_save(new_bytes, [file] {
            set_save_step_handler([file](const SaveStep& s) {
                if (s.op == "rewrite") {
                    testing::ScratchDir::write(file, new_bytes.substr(0, 1'000'000));
                    ::raise(SIGKILL);
                }
                return 0;
            });
        });
        ASSERT_EQ(ended(pid), "killed");
        ASSERT_EQ(which(testing::ScratchDir::read(target())).rfind("torn", 0), 0u);
    }
};

// A file that the player can no longer write after its save was killed (made read-only
// meanwhile) cannot have its old contents back: its reads give them from the journal, which
// stays until the file can be written again, and the start then puts them back.
TEST_P(KilledInPlace, AFileThatCannotBeWrittenIsReadFromItsJournal) {
    kill_in_the_rewrite();
    ::chmod(dir_.c_str(), 0755);
    ASSERT_EQ(::chmod(target().c_str(), 0444), 0);
    int got[2];
    ASSERT_EQ(::pipe(got), 0);
    const pid_t reader = start_save("", [&] {
        const FileRead r = read_saved_file(target(), std::size_t{64} << 20);
        const std::string w = r.error == 0 ? which(r.bytes) : "error " + std::to_string(r.error);
        (void)!::write(got[1], w.data(), w.size());
        ::_exit(0);
    });
    ::close(got[1]);
    std::string read;
    char buf[256];
    for (ssize_t n; (n = ::read(got[0], buf, sizeof buf)) > 0;) read.append(buf, n);
    ::close(got[0]);
    EXPECT_EQ(ended(reader), "exit 0");
    EXPECT_EQ(read, "old");
    // The journal stays (beside the killed save's marker of the directory it was in).
    std::size_t journals = 0;
    for (const std::string& n : data_.listing("player")) {
        journals += n.find(".where") == std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(journals, 1u);

    ASSERT_EQ(::chmod(target().c_str(), 0664), 0);
    recover_saves();
    EXPECT_EQ(which(testing::ScratchDir::read(target())), "old");
    EXPECT_EQ(data_.listing("player"), std::set<std::string>{});
}

// A journal whose file is gone (removed after the killed save) is removed at the start, and
// nothing is written anywhere else.
TEST_P(KilledInPlace, AJournalWhoseFileIsGoneIsRemoved) {
    kill_in_the_rewrite();
    ::chmod(dir_.c_str(), 0755);
    fs::remove(target());
    fs::remove(second());
    recover_saves();
    EXPECT_EQ(data_.listing("player"), std::set<std::string>{});
    EXPECT_EQ(scratch_.listing("d"), std::set<std::string>{});
}

std::string path_name(const ::testing::TestParamInfo<SavePath>& info) {
    const char* const names[] = {"Rename", "HardLink", "ReadOnlyDirectory", "OtherGroup"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Paths, KilledSaves, ::testing::ValuesIn(save_paths), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, KilledInPlace,
                         ::testing::ValuesIn(std::begin(save_paths) + 1, std::end(save_paths)),
                         [](const ::testing::TestParamInfo<SavePath>& info) {
                             return path_name({info.param, info.index + 1});
                         });

}  // namespace
}  // namespace zorven::platform
