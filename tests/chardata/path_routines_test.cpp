// SPDX-License-Identifier: MIT
// The path routines work on DOS-style paths by characters, and FEXIST and APPDIR reach the real
// file system through the path mapping.

#include "chardata/path_routines.h"

#include "platform/paths.h"
#include "platform/services.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zorven {
namespace {

namespace fs = std::filesystem;

// Joining drops one trailing backslash of the directory and always puts exactly one between.
TEST(PathRoutines, PathjoinPutsOneBackslash) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    };
    const Case cases[] = {
        {"C:\\WINDOWS\\", "TADA.WAV", "C:\\WINDOWS\\TADA.WAV"},
        {"C:\\WINDOWS", "TADA.WAV", "C:\\WINDOWS\\TADA.WAV"},
        {"C:\\", "TADA.WAV", "C:\\TADA.WAV"},
        {"C:", "TADA.WAV", "C:\\TADA.WAV"},
        {"", "TADA.WAV", "\\TADA.WAV"},
        {"C:\\A", "", "C:\\A\\"},
        {"C:\\A\\\\", "B", "C:\\A\\\\B"},  // only one backslash is dropped
        {"C:\\表", "ソ.WAV", "C:\\表\\ソ.WAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
        EXPECT_EQ(PATHJOIN(c.dir, c.name), c.joined);
    }
}

// A path splits at its last backslash or colon; the backslash of a root stays with the
// directory, and a double-byte character whose CP932 trail byte is a backslash (表 95 5C,
// ソ 83 5C) is part of the name, never a separator.
TEST(PathRoutines, DirpartAndFilepartSplitAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    };
    const Case cases[] = {
        {"C:\\TADA.WAV", "C:\\", "TADA.WAV"},
        {"\\TADA.WAV", "\\", "TADA.WAV"},
        {"C:\\A\\B.WAV", "C:\\A", "B.WAV"},
        {"TADA.WAV", "", "TADA.WAV"},
        {"C:B.WAV", "C:\\", "B.WAV"},
        {"B.WAV", "", "B.WAV"},
        {"C:\\A\\", "C:\\A", ""},
        {"C:\\", "C:\\", ""},
        {"C:", "C:\\", ""},
        {"", "", ""},
        {"C:\\表\\ソ.WAV", "C:\\表", "ソ.WAV"},
        {"C:\\A\\表ソ", "C:\\A", "表ソ"},
        {"表\\ソ.WAV", "表", "ソ.WAV"},
        // Positions count characters: the backslash is the third one, as in C:\.
        {"表ソ\\A.WAV", "表ソ\\", "A.WAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DIRPART(c.path), c.dir);
        EXPECT_EQ(FILEPART(c.path), c.file);
    }
}

// Trimming removes spaces only; UTRIMS also raises a-z, so directories that differ only in
// letter case or surrounding spaces compare equal.
TEST(PathRoutines, TrimsRemovesSpacesAndUtrimsRaisesAsciiLetters) {
    struct Case {
        const char* s;
        const char* trimmed;
        const char* upper;
    };
    const Case cases[] = {
        {"  PMSUP  ", "PMSUP", "PMSUP"},
        {" c:\\windows\\media ", "c:\\windows\\media", "C:\\WINDOWS\\MEDIA"},
        {"a b", "a b", "A B"},
        {"abcdefghijklmnopqrstuvwxyz`{@[", "abcdefghijklmnopqrstuvwxyz`{@[",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@["},    // every letter, and the signs beside a-z and A-Z
        {"\tx\t", "\tx\t", "\tX\t"},           // tabs are not spaces
        {"　ａ表　", "　ａ表　", "　ａ表　"},  // full-width space and letters stay
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(TRIMS(c.s), c.trimmed);
        EXPECT_EQ(UTRIMS(c.s), c.upper);
    }
    EXPECT_EQ(UTRIMS(" C:\\Zorven\\Sounds"), UTRIMS("c:\\ZORVEN\\sounds "));
}

int open_descriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// FEXIST is 1 for a file that can be opened for reading and leaves it closed; missing files,
// directories, names ending in a backslash, the empty name and other drives give 0.
TEST(PathRoutines, FexistTellsReadableFiles) {
    std::string templ = (fs::temp_directory_path() / "zorven-fexist-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const std::string dir = platform::from_native(templ);
    std::ofstream(templ + "/表.WAV") << "RIFF";

    struct Case {
        std::string name;
        int expected;
    };
    const Case cases[] = {
        {dir + "\\表.WAV", 1}, {dir + "\\B.WAV", 0},    {dir, 0},
        {dir + "\\", 0},       {dir + "\\表.WAV\\", 0}, {"", 0},
        {"D:\\表.WAV", 0},
    };
    const int before = open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FEXIST(c.name), c.expected);
    }
    EXPECT_EQ(open_descriptors(), before);
    fs::remove_all(templ);
}

// APPDIR is the player's data directory of the game, DOS-style, without a trailing backslash,
// whatever directory the program runs from; and FEXIST finds a file stored under its name in
// Shift-JIS bytes by its UTF-8 name.
TEST(PathRoutines, AppdirIsThePlayersDataDirectory) {
    platform::set_app_dir("");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", "/srv/ann/data", 1);
    EXPECT_EQ(APPDIR(), "C:\\srv\\ann\\data\\zorven");
    if (old != nullptr) {
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    const std::string exe_dir = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_NE(APPDIR(), platform::from_native(exe_dir));
}

TEST(PathRoutines, FexistFindsShiftJisNames) {
    std::string templ = (fs::temp_directory_path() / "zorven-fexist-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    std::ofstream(templ + "/\x82\xBB\x82\xE9\x82\xCB.WAV") << "RIFF";  // そるね.WAV
    const std::string dir = platform::from_native(templ);
    EXPECT_EQ(FEXIST(dir + "\\そるね.WAV"), 1);
    EXPECT_EQ(FEXIST(dir + "\\そるね.CHD"), 0);
    fs::remove_all(templ);
}

}  // namespace
}  // namespace zorven
