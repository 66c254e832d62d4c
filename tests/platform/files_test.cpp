// SPDX-License-Identifier: MIT
// Saves treat every file they meet as a truncate of it would, and end within bounded time and
// memory whatever another process does to the file meanwhile.

#include "platform/paths.h"
#include "platform/services.h"
#include "tests/platform/scratch_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorven::platform {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_asan = true;
#else
constexpr bool under_asan = false;
#endif
#else
constexpr bool under_asan = false;
#endif

constexpr const char* no_address_limit =
    "AddressSanitizer reserves terabytes of address space: no address-space limit can hold";

// Runs body in a child process and tells how the child ended: "exit N" with body's result, or
// "signal N" when it was killed. An exception ends the child as it ends the program (abort), and
// never reaches the test runner's copy in the child.
std::string in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) [&]() noexcept { ::_exit(body()); }();
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return "not started";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "?";
}

std::string exit_with(int code) {
    return "exit " + std::to_string(code);
}

// Limits the calling process's address space to what it maps now and `more` bytes beyond.
void limit_address_space(std::size_t more) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit r{};
    ::getrlimit(RLIMIT_AS, &r);
    r.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + more;
    ::setrlimit(RLIMIT_AS, &r);
}

// Limits the size of the files the calling process writes, a write past it failing with EFBIG.
void limit_file_size(std::size_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

// A scratch directory of this test, removed afterwards, and the player's data directory, where
// saves in place keep their journals (made by the first of them), in a scratch of its own.
class Saves : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        ASSERT_TRUE(data_.made());
        set_app_dir(from_native(data_dir()));
    }
    // A directory a test made read-only is writable again, so that the scratch can go.
    void TearDown() override {
        set_app_dir("");
        std::error_code ec;
        fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
    }
    std::string data_dir() const { return (data_.dir() / "player").string(); }
    // What the saves keep in the data directory: nothing once they are over.
    std::set<std::string> kept() const {
        return fs::exists(data_dir()) ? data_.listing("player") : std::set<std::string>{};
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void write(const std::string& p, const std::string& bytes) {
        testing::ScratchDir::write(p, bytes);
    }
    static std::string read(const std::string& p, std::size_t at_most = std::size_t{1} << 20) {
        std::ifstream in(p, std::ios::binary);
        std::string s(at_most, '\0');
        in.read(s.data(), static_cast<std::streamsize>(at_most));
        s.resize(static_cast<std::size_t>(in.gcount()));
        return s;
    }
    // A sparse file of the given size that begins with head.
    static void sparse(const std::string& p, off_t size, const std::string& head) {
        write(p, head);
        ASSERT_EQ(::truncate(p.c_str(), size), 0);
    }
    std::set<std::string> listing(const std::string& sub = "") const {
        return scratch_.listing(sub);
    }
    static struct stat status(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st;
    }
    testing::ScratchDir scratch_{"zorven-files"};
    testing::ScratchDir data_{"zorven-data"};
    const fs::path& dir_ = scratch_.dir();
};

// A save over a hard-linked file copies only what the file held when the save opened it, so it
// ends, within a small address-space limit, while another process grows the file faster than
// anyone can read it. The growth starts once the file is first read, and the file is large
// enough that a reader that reads on to the end is still reading then.
TEST_F(Saves, LinkedSaveEndsWhileAnotherProcessGrowsTheFile) {
    if (under_asan) GTEST_SKIP() << no_address_limit;
    const std::string a = path("A.CHD"), b = path("B.CHD");
    constexpr off_t start = off_t{8} << 20;
    sparse(a, start, "old");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t grower = ::fork();
    ASSERT_GE(grower, 0);
    if (grower == 0) {
        const int events = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(events, b.c_str(), IN_ACCESS);
        const int fd = ::open(b.c_str(), O_WRONLY | O_CLOEXEC);
        (void)!::write(ready[1], "r", 1);
        char event[4096];
        (void)!::read(events, event, sizeof event);
        // A mebibyte a step without writing any data: faster than any read, and no disk used.
        for (off_t size = start; size < off_t{1} << 40; size += off_t{1} << 20) {
            (void)!::ftruncate(fd, size);
        }
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);

    const std::string ended = in_child([&] {
        limit_address_space(std::size_t{256} << 20);
        // A copy that ran on with the file would fail here rather than fill the disk.
        limit_file_size(std::size_t{64} << 20);
        ::alarm(60);
        return replace_file(a, "new");
    });
    ::kill(grower, SIGKILL);
    ::waitpid(grower, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(ended, exit_with(0));
    EXPECT_EQ(read(a, 3), "new");
    EXPECT_EQ(read(b, 3), "new");
    EXPECT_EQ(status(a).st_ino, status(b).st_ino);
    EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "B.CHD"}));
}

// A hard-linked file larger than the reader takes (16 MiB) is refused as a read of it would be
// (EFBIG), before anything of it is read: a 4 GiB sparse file under an address-space limit far
// below its size is refused at once and left as it was.
TEST_F(Saves, LinkedSaveOfAHugeFileIsRefusedWithinAnAddressSpaceLimit) {
    if (under_asan) GTEST_SKIP() << no_address_limit;
    const std::string a = path("A.CHD"), b = path("B.CHD");
    sparse(a, off_t{4} << 30, "old");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);

    EXPECT_EQ(in_child([&] {
                  limit_address_space(std::size_t{256} << 20);
                  return replace_file(b, "new");
              }),
              exit_with(EFBIG));
    EXPECT_EQ(status(a).st_size, off_t{4} << 30);
    EXPECT_EQ(status(a).st_nlink, 2u);
    EXPECT_EQ(read(a, 3), "old");
    EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "B.CHD"}));
}

// The limit of a hard-linked save is the reader's: a file of exactly 16 MiB is saved, one byte
// more is refused and left as it was.
TEST_F(Saves, LinkedSaveTakesFilesUpToTheReadersLimit) {
    constexpr off_t limit = off_t{16} << 20;
    for (const off_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        const std::string a = path("A.CHD"), b = path("B.CHD");
        sparse(a, size, "old");
        ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);

        const int err = replace_file(a, "new");

        EXPECT_EQ(err, size == limit ? 0 : EFBIG);
        EXPECT_EQ(read(b), size == limit ? "new" : read(a));
        EXPECT_EQ(status(b).st_size, size == limit ? 3 : size);
        EXPECT_EQ(status(a).st_ino, status(b).st_ino);
        EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "B.CHD"}));
        fs::remove(a);
        fs::remove(b);
    }
}

// Where the player's data directory cannot be made, a file that must be rewritten in place has
// nowhere to keep its old contents: its save is refused with the system's number and changes
// nothing. A file renamed over needs no journal and is saved.
TEST_F(Saves, WithoutADataDirectoryOnlyARewriteInPlaceIsRefused) {
    write(path("plain"), "p");
    set_app_dir(from_native(path("plain") + "/zorven"));
    write(path("A.CHD"), "old");
    ASSERT_EQ(::link(path("A.CHD").c_str(), path("B.CHD").c_str()), 0);
    write(path("C.CHD"), "old");

    EXPECT_EQ(replace_file(path("A.CHD"), "new"), ENOTDIR);
    EXPECT_EQ(replace_file(path("C.CHD"), "new"), 0);

    EXPECT_EQ(read(path("A.CHD")), "old");
    EXPECT_EQ(read(path("B.CHD")), "old");
    EXPECT_EQ(read(path("C.CHD")), "new");
    EXPECT_EQ(listing(), (std::set<std::string>{"plain", "A.CHD", "B.CHD", "C.CHD"}));
}

// What a save removes beside the file is only the regular files of saves nobody holds: a FIFO
// named like one is never even opened (a watch sees no open of it) and stays, as does a file of
// a save that another process still holds; one nobody holds goes.
TEST_F(Saves, TheSweepOpensNoFifoAndLeavesFilesStillHeld) {
    write(path("A.CHD"), "old");
    ASSERT_EQ(::mkfifo(path(".zorven-save-fifo01").c_str(), 0600), 0);
    write(path(".zorven-save-held01"), "h");
    write(path(".zorven-save-left01"), "l");
    const int held = ::open(path(".zorven-save-held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(events, path(".zorven-save-fifo01").c_str(), IN_OPEN), 0);

    EXPECT_EQ(replace_file(path("A.CHD"), "new"), 0);

    char event[4096];
    EXPECT_LT(::read(events, event, sizeof event), 0) << "the FIFO was opened";
    ::close(events);
    ::close(held);
    EXPECT_EQ(read(path("A.CHD")), "new");
    EXPECT_EQ(listing(),
              (std::set<std::string>{"A.CHD", ".zorven-save-fifo01", ".zorven-save-held01"}));
}

// A read takes a file of exactly its limit whole; one byte more is a read error.
TEST_F(Saves, ReadTakesFilesUpToItsLimit) {
    write(path("limit"), std::string(99, 'x'));
    write(path("over"), std::string(100, 'x'));
    const FileRead limit = read_whole_file(path("limit"), 99);
    EXPECT_TRUE(limit.opened);
    EXPECT_EQ(limit.error, 0);
    EXPECT_EQ(limit.bytes, std::string(99, 'x'));
    const FileRead over = read_whole_file(path("over"), 99);
    EXPECT_TRUE(over.opened);
    EXPECT_EQ(over.error, EFBIG);
}

// The steps of the saves as the seam announces them, with the scratch directory left out of
// each path and the temporary names as "temp"; a step named in fail (once) fails with EIO.
class SaveSteps : public Saves {
protected:
    void SetUp() override {
        Saves::SetUp();
        set_save_step_handler([this](const SaveStep& s) {
            steps_.push_back(s.op + " " + name(s.path) + (s.to.empty() ? "" : " " + name(s.to)));
            if (steps_.back() != fail_) return 0;
            fail_.clear();
            return EIO;
        });
    }
    void TearDown() override {
        set_save_step_handler({});
        Saves::TearDown();
    }
    // The scratch directory is ".", the data directory "data", a file being written "temp" and
    // a journal "journal".
    std::string name(const std::string& p) const {
        if (p == dir_.string()) return ".";
        if (p == data_dir()) return "data";
        const std::string n = fs::path(p).filename().string();
        if (n.rfind(".zorven-save-", 0) != 0) return n;
        return n.find('-', 13) == std::string::npos ? "temp" : "journal";
    }
    std::vector<std::string> steps_;
    std::string fail_;
};

// A new file reaches the disk before it is renamed over the old one, and the rename reaches it
// with the directory; a file rewritten in place has its old contents in a journal, flushed and
// under its own name, before it is touched, and the journal goes only once the new contents are
// on the disk. Out of that order a crash could leave an empty or half-written file under the old
// name, or a journal that a later read would put back over a save that was reported done.
TEST_F(SaveSteps, NewContentsReachTheDiskBeforeTheyReplaceTheOld) {
    write(path("A.CHD"), "old");
    ASSERT_EQ(replace_file(path("A.CHD"), "new"), 0);
    EXPECT_EQ(steps_, (std::vector<std::string>{"fsync temp", "rename temp A.CHD", "fsync ."}));

    steps_.clear();
    ASSERT_EQ(::link(path("A.CHD").c_str(), path("B.CHD").c_str()), 0);
    ASSERT_EQ(replace_file(path("A.CHD"), "newer"), 0);
    EXPECT_EQ(steps_, (std::vector<std::string>{"fsync temp", "rename temp journal", "fsync data",
                                                "rewrite A.CHD", "fsync A.CHD", "fsync data"}));
    EXPECT_EQ(read(path("B.CHD")), "newer");
    EXPECT_EQ(kept(), std::set<std::string>{});
}

// A step that fails fails the save with its number and leaves the old file as it was, with no
// temporary file beside it: the new file is not renamed over the old one unflushed, and a file
// rewritten in place gets its old contents back.
TEST_F(SaveSteps, AFailedStepLeavesTheOldFile) {
    struct Case {
        const char* step;
        bool linked;
    };
    const Case cases[] = {
        {"fsync temp", false},         {"rename temp A.CHD", false}, {"fsync temp", true},
        {"rename temp journal", true}, {"rewrite A.CHD", true},      {"fsync A.CHD", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.linked ? ", hard-linked" : ""));
        write(path("A.CHD"), "old contents");
        if (c.linked) {
            ASSERT_EQ(::link(path("A.CHD").c_str(), path("B.CHD").c_str()), 0);
        }
        const std::set<std::string> names = listing();
        steps_.clear();
        fail_ = c.step;

        EXPECT_EQ(replace_file(path("A.CHD"), "new"), EIO);

        EXPECT_TRUE(fail_.empty()) << "the step was never taken";
        EXPECT_EQ(read(path("A.CHD")), "old contents");
        if (c.linked) {
            EXPECT_EQ(read(path("B.CHD")), "old contents");
        }
        EXPECT_EQ(listing(), names);
        EXPECT_EQ(kept(), std::set<std::string>{});
        fs::remove(path("A.CHD"));
        fs::remove(path("B.CHD"));
    }
}

constexpr uid_t nobody = 65534;
constexpr uid_t other_user = 4321;
constexpr gid_t other_group = 8765;

// One save made by an unprivileged player, and what it must leave: the error, the contents,
// and the owner, group and mode of the file (the ones it had when the save fails).
struct PlayerSave {
    const char* what;
    const char* name;   // under the scratch directory; "w" the player may write, "ro" not
    bool exists;        // made beforehand, holding "old"
    uid_t uid;          // of the file made beforehand
    gid_t gid;          //
    mode_t mode;        //
    const char* link;   // a second name of the file made beforehand, if any
    int error;          // of the save
    const char* after;  // the contents afterwards; nullptr: no file
};

// A save honours the file's own permission as a truncate of it would, and a truncate is what
// the player's permissions allow: a file the player may not write is refused with EACCES and
// left exactly as it was (contents, owner, group, mode, the same file), though its directory
// would let a new file be renamed over it; a file the player may write is saved even in a
// directory the player may not write, in place, and keeps its owner and group where the
// player could not give them to a new file. Root may write every file, so the player is the
// unprivileged user nobody in a child process.
TEST_F(Saves, SavesHonourThePermissionsOfTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make other users' files and become nobody";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    fs::create_directory(path("w"));
    fs::create_directory(path("ro"));
    ASSERT_EQ(::chown(path("w").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(path("ro").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(data_.dir().c_str(), nobody, nobody), 0);

    const PlayerSave cases[] = {
        {"a file the player may not write", "w/R.CHD", true, nobody, nobody, 0444, nullptr, EACCES,
         "old"},
        {"another user's file the player may only read", "w/X.CHD", true, 0, 0, 0644, nullptr,
         EACCES, "old"},
        {"a hard-linked file the player may not write", "w/RL.CHD", true, nobody, nobody, 0444,
         "w/RL2.CHD", EACCES, "old"},
        {"a writable file in a directory the player may not write", "ro/W.CHD", true, nobody,
         nobody, 0640, nullptr, 0, "new"},
        {"a hard-linked writable file there", "ro/H.CHD", true, nobody, nobody, 0644, "ro/H2.CHD",
         0, "new"},
        {"a new file there", "ro/N.CHD", false, 0, 0, 0, nullptr, EACCES, nullptr},
        {"a writable file of a group the player is not in", "w/G.CHD", true, nobody, other_group,
         0664, nullptr, 0, "new"},
        {"another user's file the player's group may write", "w/O.CHD", true, other_user, nobody,
         0660, nullptr, 0, "new"},
    };
    for (const PlayerSave& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = path(c.name);
        struct stat before {};
        if (c.exists) {
            write(p, "old");
            ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
            if (c.link != nullptr) {
                ASSERT_EQ(::link(p.c_str(), path(c.link).c_str()), 0);
            }
            before = status(p);
        }
        const std::set<std::string> w = listing("w"), ro = listing("ro");
        ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);

        const std::string ended = in_child([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                return 255;
            }
            return replace_file(p, "new");
        });
        ASSERT_EQ(::chmod(path("ro").c_str(), 0755), 0);

        EXPECT_EQ(ended, exit_with(c.error));
        EXPECT_EQ(listing("w"), w);
        EXPECT_EQ(listing("ro"), ro);
        EXPECT_EQ(kept(), std::set<std::string>{});
        if (c.after == nullptr) {
            EXPECT_FALSE(fs::exists(p));
            continue;
        }
        EXPECT_EQ(read(p), c.after);
        if (c.link != nullptr) {
            EXPECT_EQ(read(path(c.link)), c.after);
        }
        const struct stat after = status(p);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// Root may truncate a file whatever its mode, so a save by root writes a read-only file as a
// truncate would, and the file stays read-only.
TEST_F(Saves, RootSavesAReadOnlyFileAsATruncateWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes every file";
    write(path("R.CHD"), "old");
    ASSERT_EQ(::chmod(path("R.CHD").c_str(), 0444), 0);

    ASSERT_EQ(replace_file(path("R.CHD"), "new"), 0);
    EXPECT_EQ(read(path("R.CHD")), "new");
    EXPECT_EQ(status(path("R.CHD")).st_mode & 07777, 0444u);
    EXPECT_EQ(listing(), std::set<std::string>{"R.CHD"});
}

// A save onto a symbolic link whose file is not there creates the file where the link points,
// through links to links, relative ones from the directory of the link, and the links stay.
// Where that file cannot be created the save fails with the system's number and creates
// nothing.
TEST_F(Saves, SaveOntoADanglingLinkCreatesItsFile) {
    fs::create_directory(path("sub"));
    fs::create_symlink("T.CHD", path("L.CHD"));
    fs::create_symlink(path("sub/A.CHD"), path("abs.CHD"));
    fs::create_symlink("sub/L2.CHD", path("chain.CHD"));
    fs::create_symlink("C.CHD", path("sub/L2.CHD"));
    fs::create_symlink("none/T.CHD", path("nodir.CHD"));
    fs::create_symlink("loop.CHD", path("loop.CHD"));

    struct Case {
        const char* link;
        int error;
        const char* created;  // the file the save makes, or nullptr
    };
    const Case cases[] = {
        {"L.CHD", 0, "T.CHD"},          {"abs.CHD", 0, "sub/A.CHD"},  {"chain.CHD", 0, "sub/C.CHD"},
        {"nodir.CHD", ENOENT, nullptr}, {"loop.CHD", ELOOP, nullptr},
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::error_code ec;
        const fs::path target = fs::read_symlink(path(c.link));
        EXPECT_EQ(replace_file(path(c.link), "new"), c.error);
        EXPECT_EQ(fs::read_symlink(path(c.link), ec), target);
        if (c.created != nullptr) {
            EXPECT_EQ(read(path(c.link)), "new");
            EXPECT_EQ(read(path(c.created)), "new");
            EXPECT_EQ(status(path(c.created)).st_mode & 07777, 0666u & ~mask);
        }
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"L.CHD", "T.CHD", "abs.CHD", "chain.CHD",
                                                "nodir.CHD", "loop.CHD", "sub"}));
    EXPECT_EQ(listing("sub"), (std::set<std::string>{"A.CHD", "C.CHD", "L2.CHD"}));
}

}  // namespace
}  // namespace zorven::platform
