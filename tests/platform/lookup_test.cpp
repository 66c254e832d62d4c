// SPDX-License-Identifier: MIT
// A name is found in any letter case, as the DOS file system finds it: the exact name first,
// else the same name in Shift-JIS bytes, else an entry that differs only in the case of its
// ASCII or full-width Latin letters (the smallest such name when there are several), part by
// part; a name found under none stays as given.

#include "platform/paths.h"
#include "tests/platform/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorven::platform {
namespace {

namespace fs = std::filesystem;

class Lookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.made()); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        testing::ScratchDir::write(path(name), bytes);
    }
    std::string read(const std::string& name) const {
        return testing::ScratchDir::read(path(name));
    }
    std::set<std::string> listing(const std::string& sub = "") const {
        return scratch_.listing(sub);
    }
    testing::ScratchDir scratch_{"zorven-lookup"};
    const fs::path& dir_ = scratch_.dir();
};

const std::string sjis_pack = "\x83\x70\x83\x62\x83\x4E";              // パック
const std::string sjis_sorune_lower = "\x82\xBB\x82\xE9\x82\xCB.wav";  // そるね.wav
// ｓｏｒｕｎｅ.wav, full-width lower-case letters in Shift-JIS bytes.
const std::string sjis_fw_sorune = "\x82\x93\x82\x8F\x82\x92\x82\x95\x82\x8E\x82\x85.wav";
const std::string sjis_a = "\x83\x41.wav";  // ア.wav: its second byte is an ASCII 'A'
const std::string sjis_x = "\x82\x98.wav";  // ｘ.wav in Shift-JIS bytes

TEST_F(Lookup, FindsNamesInAnyLetterCase) {
    write("tada.wav", "tada");
    write("Exact.WAV", "Exact");
    write("EXACT.wav", "EXACT.wav");
    write("exact.wav", "exact");
    write("Mixed.Wav", "mixed");
    fs::create_directory(path("pack"));
    write("pack/sorune.wav", "sorune");
    write("ａｂｃ.wav", "full-width");
    write("ｘｙｚ.wav", "full-width to z");
    write("｀.wav", "just before ａ");
    write("｛.wav", "just after ｚ");
    write(sjis_fw_sorune, "sjis full-width");
    fs::create_directory(path(sjis_pack));
    write(sjis_pack + "/" + sjis_sorune_lower, "sjis");
    write(sjis_a, "a");
    write("ｘ.wav", "utf-8 x");
    write(sjis_x, "sjis x");

    struct Case {
        std::string asked;
        std::string found;
    };
    const Case cases[] = {
        {"tada.wav", "tada.wav"},    // exact
        {"TADA.WAV", "tada.wav"},    // upper for lower
        {"tAdA.wAv", "tada.wav"},    // mixed
        {"MIXED.WAV", "Mixed.Wav"},  // lower for mixed
        {"Exact.WAV", "Exact.WAV"},  // the exact name wins over the others
        {"exact.wav", "exact.wav"},
        // Three candidates, none exact: the smallest name in byte order.
        {"EXACT.WAV", "EXACT.wav"},
        {"eXACT.WAV", "EXACT.wav"},
        {"PACK/SORUNE.WAV", "pack/sorune.wav"},    // a directory part
        {"Pack/../TADA.WAV", "pack/../tada.wav"},  // . and .. pass through
        {"ＡＢＣ.WAV", "ａｂｃ.wav"},              // full-width letters
        {"ａＢｃ.wav", "ａｂｃ.wav"},
        {"ＸＹＺ.WAV", "ｘｙｚ.wav"},  // the last letter, ｚ
        {"ｘｙＺ.wav", "ｘｙｚ.wav"},
        // ｀ and ｛, just before ａ and after ｚ, are no letters: ＠ and ［ just before Ａ
        // and after Ｚ do not find them.
        {"＠.WAV", "＠.WAV"},
        {"［.WAV", "［.WAV"},
        {"｛.WAV", "｛.wav"},
        {"ＳＯＲＵＮＥ.WAV", sjis_fw_sorune},  // ... stored in Shift-JIS bytes
        {"パック/そるね.WAV", sjis_pack + "/" + sjis_sorune_lower},  // Shift-JIS, other case
        {"Ｘ.WAV", "ｘ.wav"},  // a name stored both ways: the UTF-8 one
        // Only letters of a kind match their own kind, and nothing but letters is folded.
        {"ＴＡＤＡ.WAV", "ＴＡＤＡ.WAV"},
        {"ﾀﾀﾞ.WAV", "ﾀﾀﾞ.WAV"},
        // ヂ is 83 61 in Shift-JIS: no match for ア (83 41), though their bytes differ in case.
        {"ヂ.WAV", "ヂ.WAV"},
        {"ア.WAV", sjis_a},
        // New files keep the name as given, in a directory found in any case.
        {"NEW.WAV", "NEW.WAV"},
        {"PACK/New.Wav", "pack/New.Wav"},
        {"NONE/TADA.WAV", "NONE/TADA.WAV"},
        {"TADA.WAV/X", "tada.wav/X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(find_native(path(c.asked)), path(c.found));
    }

    // A relative name is looked up in the working directory.
    const fs::path was = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(find_native("PACK/SORUNE.WAV"), "pack/sorune.wav");
    EXPECT_EQ(find_native("Tada.Wav"), "tada.wav");
    fs::current_path(was);
}

// Every file routine finds a name so: a read reads the file found, a save replaces it keeping
// its name on disk, a new file or directory gets the name as given.
TEST_F(Lookup, FileRoutinesUseTheNameFound) {
    fs::create_directory(path("pack"));
    write("pack/a.chd", "old");
    write("pack/sorune.wav", "RIFF");

    EXPECT_TRUE(opens_for_reading(path("PACK/SORUNE.WAV")));
    EXPECT_EQ(read_whole_file(path("Pack/Sorune.Wav"), 99).bytes, "RIFF");
    EXPECT_TRUE(readable_directory(path("PACK")));
    ASSERT_EQ(list_directory(path("PACK")).size(), 2u);

    ASSERT_EQ(replace_file(path("PACK/A.CHD"), "new"), 0);
    EXPECT_EQ(read("pack/a.chd"), "new");
    ASSERT_EQ(replace_file(path("PACK/B.CHD"), "b"), 0);
    EXPECT_EQ(listing("pack"), (std::set<std::string>{"a.chd", "B.CHD", "sorune.wav"}));

    ASSERT_EQ(make_directories(path("PACK/Sub/Deeper")), 0);
    EXPECT_TRUE(fs::is_directory(path("pack/Sub/Deeper")));
    EXPECT_EQ(listing(), std::set<std::string>{"pack"});
}

// A directory that cannot be read hides its entries from the case-blind lookup as from any
// other: the name stays as given.
TEST_F(Lookup, UnreadableDirectoryFindsOnlyExactNames) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    fs::create_directory(path("locked"));
    write("locked/tada.wav", "x");
    fs::permissions(path("locked"), fs::perms::owner_exec);
    EXPECT_EQ(find_native(path("locked/tada.wav")), path("locked/tada.wav"));
    EXPECT_EQ(find_native(path("locked/TADA.WAV")), path("locked/TADA.WAV"));
    fs::permissions(path("locked"), fs::perms::owner_all);
}

// A directory read for a name in another case is kept, and read again once it changes: a file
// added, renamed or removed, or another directory put in its place, is seen by the next
// look-up. Each change comes after the directory has stood long enough for its listing to be
// kept, and the look-up follows the change at once.
TEST_F(Lookup, KeptListingIsRenewedWhenTheDirectoryChanges) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the directory at first
        std::function<void(const fs::path&)> change;
        std::string found;  // the name found for SORUNE.WAV afterwards
    };
    const auto add = [](const std::string& name) {
        return [name](const fs::path& d) { std::ofstream(d / name) << "x"; };
    };
    const Case cases[] = {
        {"a file added", {"a.wav"}, add("sorune.wav"), "sorune.wav"},
        {"a file renamed",
         {"a.wav", "sorune.way"},
         [](const fs::path& d) { fs::rename(d / "sorune.way", d / "Sorune.Wav"); },
         "Sorune.Wav"},
        {"a name that comes first added", {"sorune.wav"}, add("SORUNE.wav"), "SORUNE.wav"},
        {"a file removed",
         {"sorune.wav"},
         [](const fs::path& d) { fs::remove(d / "sorune.wav"); },
         "SORUNE.WAV"},
        {"another directory in its place",
         {"sorune.wav"},
         [](const fs::path& d) {
             fs::rename(d, d.string() + ".old");
             fs::create_directory(d);
             std::ofstream(d / "soRune.wav") << "x";
         },
         "soRune.wav"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir_ / ("pack" + std::to_string(++n));
        fs::create_directory(d);
        for (const std::string& name : c.files) std::ofstream(d / name) << "x";
        // Older than the grain of any local file system's time stamps: the listing is kept.
        ::usleep(150'000);
        const std::string asked = (d / "SORUNE.WAV").string();
        const std::string before = find_native(asked);
        ASSERT_EQ(find_native(asked), before);
        c.change(d);
        EXPECT_NE(find_native(asked), before);
        EXPECT_EQ(find_native(asked), (d / c.found).string());
    }
}

}  // namespace
}  // namespace zorven::platform
