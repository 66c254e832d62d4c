// SPDX-License-Identifier: MIT
// DOS-style paths map to native ones with C: as the root, and the file operations behind the
// character data keep a file whole when they fail.

#include "platform/paths.h"

#include "platform/services.h"
#include "tests/platform/scratch_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace zorven::platform {
namespace {

namespace fs = std::filesystem;

struct Mapping {
    const char* dos;
    const char* native;
    const char* back;  // from_native(native), when it differs from dos
};

// Both directions of the mapping, and the DOS forms that have no native twin of their own.
TEST(PathMapping, DosAndNativeFormsCorrespond) {
    const Mapping cases[] = {
        {"C:\\home\\ann\\A.CHD", "/home/ann/A.CHD", nullptr},
        {"C:\\", "/", nullptr},
        {"C:\\表\\ソ.CHD", "/表/ソ.CHD", nullptr},  // 95 5C and 83 5C in CP932
        {"A\\B.CHD", "A/B.CHD", nullptr},           // relative stays relative
        {"", "", nullptr},
        {"c:\\x\\A.WAV", "/x/A.WAV", "C:\\x\\A.WAV"},  // drive letter in either case
        {"C:", "/", "C:\\"},
        {"C:name.CHD", "/name.CHD", "C:\\name.CHD"},
        {"\\TADA.WAV", "/TADA.WAV", "C:\\TADA.WAV"},  // root of the current drive
        {"D:\\A.CHD", "", ""},                        // no such drive: names nothing
        {"x:", "", ""},
    };
    for (const Mapping& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(to_native(c.dos), c.native);
        EXPECT_EQ(from_native(c.native), c.back ? c.back : c.dos);
    }
}

// A scratch directory of this test, removed afterwards.
class FileOps : public ::testing::Test {
protected:
    // Saves in place keep their journals in the player's data directory, a scratch of its own.
    void SetUp() override {
        ASSERT_TRUE(scratch_.made() && data_.made());
        set_app_dir(from_native((data_.dir() / "player").string()));
    }
    void TearDown() override { set_app_dir(""); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void write(const std::string& p, const std::string& bytes) {
        testing::ScratchDir::write(p, bytes);
    }
    static std::string read(const std::string& p) { return testing::ScratchDir::read(p); }
    std::set<std::string> listing() const { return scratch_.listing(); }
    testing::ScratchDir scratch_{"zorven-paths"};
    testing::ScratchDir data_{"zorven-data"};
    const fs::path& dir_ = scratch_.dir();
};

// Only a regular file that opens for reading counts: not a directory, nor a FIFO (which is not
// even opened, see open_test.cpp).
TEST_F(FileOps, OpensForReadingOnlyFilesThatExist) {
    write(path("A.WAV"), "x");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(opens_for_reading(path("A.WAV")));
    EXPECT_FALSE(opens_for_reading(path("pipe")));
    EXPECT_FALSE(opens_for_reading(path("B.WAV")));
    EXPECT_FALSE(opens_for_reading(dir_.string()));
    EXPECT_FALSE(opens_for_reading(path("A.WAV") + "/"));
    EXPECT_FALSE(opens_for_reading(""));
}

// A whole regular file is read; what is no regular file is not opened, and a failure after the
// opening is told apart from a file that cannot be opened.
TEST_F(FileOps, ReadsWholeRegularFilesOnly) {
    write(path("A.CHD"), std::string("NAME=a\r\n\0\xFF", 10));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    write(path("big"), std::string(100, 'x'));

    struct Case {
        std::string native;
        bool opened;
        int error;
    };
    const Case cases[] = {
        {path("A.CHD"), true, 0},
        {path("missing"), false, ENOENT},
        {dir_.string(), false, EISDIR},
        {path("pipe"), false, ENODEV},
        {path("big"), true, EFBIG},     // over the limit of 99 bytes below
        {"/proc/self/mem", true, EIO},  // opens, but offset 0 cannot be read
        {"", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        const FileRead r = read_whole_file(c.native, 99);
        EXPECT_EQ(r.opened, c.opened);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(read_whole_file(path("A.CHD"), 99).bytes, std::string("NAME=a\r\n\0\xFF", 10));
}

// Replacing keeps the old file's permissions, writes through a symbolic link and leaves no
// temporary file behind.
TEST_F(FileOps, ReplaceKeepsModeAndLinkAndLeavesNoTemporary) {
    write(path("A.CHD"), "old");
    ASSERT_EQ(::chmod(path("A.CHD").c_str(), 0640), 0);
    fs::create_symlink(path("A.CHD"), path("L.CHD"));

    ASSERT_EQ(replace_file(path("L.CHD"), "new\r\n"), 0);
    EXPECT_EQ(read(path("A.CHD")), "new\r\n");
    EXPECT_TRUE(fs::is_symlink(path("L.CHD")));
    struct stat st {};
    ASSERT_EQ(::stat(path("A.CHD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(replace_file(path("N.CHD"), ""), 0);
    EXPECT_EQ(read(path("N.CHD")), "");
    EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "L.CHD", "N.CHD"}));
}

// Names that cannot become a file fail with the platform's number and create nothing.
TEST_F(FileOps, ReplaceRefusesNamesThatCannotBeFiles) {
    write(path("plain"), "p");
    fs::create_directory(path("sub"));
    write(path("sub/keep"), "k");
    struct Case {
        std::string native;
        int error;
    };
    const Case cases[] = {
        {path("sub"), EISDIR},
        {path("sub") + "/", EISDIR},
        {path("plain") + "/A.CHD", ENOTDIR},
        {path("none") + "/A.CHD", ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(replace_file(c.native, "data"), c.error);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"plain", "sub"}));
    EXPECT_EQ(read(path("plain")), "p");
    EXPECT_EQ(read(path("sub/keep")), "k");
}

// Shift-JIS bytes of the names below, as an old archive leaves them on disk.
const std::string sjis_pack = "\x83\x70\x83\x62\x83\x4E";        // パック
const std::string sjis_sorune = "\x82\xBB\x82\xE9\x82\xCB.WAV";  // そるね.WAV

// A file or directory is found by its UTF-8 name first and by the same name in CP932 bytes
// when there is none, part by part; what exists under neither stays as given, so a new file
// gets its UTF-8 name. Every file routine finds it so.
TEST_F(FileOps, FindsNamesStoredInShiftJis) {
    fs::create_directory(path(sjis_pack));
    write(path(sjis_pack + "/" + sjis_sorune), "RIFF sjis");
    write(path("both.WAV"), "utf8");
    fs::create_directory(path("表"));
    write(path("表/" + sjis_sorune), "in utf-8 dir");

    struct Case {
        std::string asked;
        std::string found;
    };
    const Case cases[] = {
        {path("パック/そるね.WAV"), path(sjis_pack + "/" + sjis_sorune)},
        {path("パック"), path(sjis_pack)},
        {path("表/そるね.WAV"), path("表/" + sjis_sorune)},
        {path("both.WAV"), path("both.WAV")},
        {path("パック/新しい.CHD"), path(sjis_pack + "/新しい.CHD")},
        {path("無い/そるね.WAV"), path("無い/そるね.WAV")},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(find_native(c.asked), c.found);
    }

    const std::string by_utf8 = path("パック/そるね.WAV");
    EXPECT_TRUE(opens_for_reading(by_utf8));
    EXPECT_EQ(read_whole_file(by_utf8, 99).bytes, "RIFF sjis");
    EXPECT_TRUE(readable_directory(path("パック")));
    ASSERT_EQ(replace_file(by_utf8, "replaced"), 0);
    EXPECT_EQ(read(path(sjis_pack + "/" + sjis_sorune)), "replaced");
    ASSERT_EQ(replace_file(path("パック/新しい.CHD"), "new"), 0);
    EXPECT_EQ(read(path(sjis_pack + "/新しい.CHD")), "new");
    EXPECT_EQ(listing(), (std::set<std::string>{sjis_pack, "both.WAV", "表"}));

    // The way back: a path on disk as the program names it.
    EXPECT_EQ(decoded_native(path(sjis_pack + "/" + sjis_sorune)), path("パック/そるね.WAV"));
    EXPECT_EQ(decoded_native(path("\x85\x40/a")), path("\x85\x40/a"));
    EXPECT_EQ(decoded_native("/表/ソ"), "/表/ソ");
}

// A listing gives UTF-8 names: Shift-JIS ones decoded, names that are neither left out (no
// name could find them again), and a Shift-JIS twin of a UTF-8 name shown once.
TEST_F(FileOps, ListsNamesDecoded) {
    fs::create_directory(path(sjis_pack));
    write(path(sjis_sorune), "sjis");
    write(path("そるね.WAV"), "utf8");
    write(path("\x82\xA0.CHD"), "あ");                 // あ.CHD in Shift-JIS alone
    write(path("\x85\x40.WAV"), "no CP932");           // an unassigned row
    write(path("\x87\x90.WAV"), "another code of ≒");  // ≒ encodes as 81 E0
    write(path("plain.WAV"), "p");
    ASSERT_EQ(::symlink(path("gone").c_str(), path("dangling.WAV").c_str()), 0);

    // A multiset, so that a name listed twice shows.
    std::multiset<std::string> files, dirs;
    for (const DirEntry& e : list_directory(dir_.string())) {
        if (e.regular) files.insert(e.name);
        if (e.directory) dirs.insert(e.name);
    }
    EXPECT_EQ(files, (std::multiset<std::string>{"そるね.WAV", "あ.CHD", "plain.WAV"}));
    EXPECT_EQ(dirs, std::multiset<std::string>{"パック"});
    EXPECT_TRUE(list_directory(path("none")).empty());
}

// Directories are made with every missing parent, each new one for its owner alone; one that is
// there is fine, and a file in the way is the platform's error.
TEST_F(FileOps, MakesDirectoriesWithParents) {
    const std::string deep = path("home/.local/share/zorven");
    ASSERT_EQ(make_directories(deep), 0);
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat st {};
    ASSERT_EQ(::stat(path("home/.local").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(make_directories(deep), 0);
    write(path("file"), "f");
    EXPECT_EQ(make_directories(path("file/zorven")), ENOTDIR);
    EXPECT_EQ(make_directories(path("file")), ENOTDIR);
    EXPECT_EQ(make_directories(""), ENOENT);
}

// The type of what a path names, links not followed: 'f' file, 'l' link, 'c' character device,
// 'p' FIFO, 's' socket, 'd' directory, '-' nothing.
char kind(const std::string& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return '-';
    return S_ISREG(st.st_mode)    ? 'f'
           : S_ISLNK(st.st_mode)  ? 'l'
           : S_ISCHR(st.st_mode)  ? 'c'
           : S_ISFIFO(st.st_mode) ? 'p'
           : S_ISSOCK(st.st_mode) ? 's'
           : S_ISDIR(st.st_mode)  ? 'd'
                                  : '?';
}

// A save writes only where a regular file is or may be created: a device node, FIFO, socket or
// directory, named directly or through a symbolic link, is refused and stays what it was. The
// device node is the test's own twin of /dev/null (root may make one), so a fault here cannot
// replace the system's.
TEST_F(FileOps, ReplaceLeavesWhatIsNoRegularFileAlone) {
    const bool nodes = ::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path("sock").size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path("sock").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directory(path("sub"));
    write(path("sub/keep"), "k");
    for (const char* to : {"null", "pipe", "sock", "sub"}) {
        fs::create_symlink(path(to), path(std::string("to-") + to + ".CHD"));
    }

    struct Case {
        std::string name;
        int error;
        char kind;
    };
    std::vector<Case> cases = {{"pipe", ENODEV, 'p'},
                               {"to-pipe.CHD", ENODEV, 'l'},
                               {"sock", ENODEV, 's'},
                               {"to-sock.CHD", ENODEV, 'l'},
                               {"to-sub.CHD", EISDIR, 'l'}};
    if (nodes) {
        cases.push_back({"null", ENODEV, 'c'});
        cases.push_back({"to-null.CHD", ENODEV, 'l'});
    } else {
        std::fprintf(stderr, "no device node could be made here: only FIFO, socket, directory\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replace_file(path(c.name), "NAME=x\r\n"), c.error);
        EXPECT_EQ(kind(path(c.name)), c.kind);
    }
    EXPECT_EQ(kind(path("null")), nodes ? 'c' : '-');
    EXPECT_EQ(kind(path("pipe")), 'p');
    EXPECT_EQ(kind(path("sock")), 's');
    EXPECT_EQ(read(path("sub/keep")), "k");
    std::set<std::string> names = {"pipe",        "sock",        "sub",       "to-null.CHD",
                                   "to-pipe.CHD", "to-sock.CHD", "to-sub.CHD"};
    if (nodes) names.insert("null");
    EXPECT_EQ(listing(), names);
    ::close(sock);
}

// A file with a second name is rewritten in place: both names see the new contents and stay one
// file. When the rewrite fails half-way (the file size limit stands in for a full disk, and
// stops root too), the old contents are put back and no copy is left beside.
TEST_F(FileOps, ReplaceKeepsHardLinks) {
    write(path("A.CHD"), "old");
    ASSERT_EQ(::link(path("A.CHD").c_str(), path("B.CHD").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path("A.CHD").c_str(), &before), 0);

    ASSERT_EQ(replace_file(path("A.CHD"), "new\r\n"), 0);
    EXPECT_EQ(read(path("A.CHD")), "new\r\n");
    EXPECT_EQ(read(path("B.CHD")), "new\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path("B.CHD").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "B.CHD"}));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int err = replace_file(path("B.CHD"), std::string(300, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(read(path("A.CHD")), "new\r\n");
    EXPECT_EQ(read(path("B.CHD")), "new\r\n");
    EXPECT_EQ(listing(), (std::set<std::string>{"A.CHD", "B.CHD"}));
}

// Replacing another user's file keeps its owner, group and permissions, set-group-ID included,
// whether it is renamed over or rewritten in place. Only root may give a file away.
TEST_F(FileOps, ReplaceKeepsTheOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        const std::string p = path(linked ? "L.CHD" : "O.CHD");
        write(p, "old");
        ASSERT_EQ(::chown(p.c_str(), 4321, 8765), 0);
        ASSERT_EQ(::chmod(p.c_str(), 02640), 0);
        if (linked) {
            ASSERT_EQ(::link(p.c_str(), path("L2.CHD").c_str()), 0);
        }

        ASSERT_EQ(replace_file(p, "new"), 0);
        EXPECT_EQ(read(p), "new");
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
        EXPECT_EQ(st.st_mode & 07777, 02640u);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"L.CHD", "L2.CHD", "O.CHD"}));
}

}  // namespace
}  // namespace zorven::platform
