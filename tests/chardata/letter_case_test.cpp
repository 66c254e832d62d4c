// SPDX-License-Identifier: MIT
// A pack unpacked with names in another letter case than its character file gives them still
// works: every routine that takes a DOS path finds the file whose name differs only in case,
// a save replaces that file under its name on disk, and a new file gets the name as given.

#include "chardata/chardata.h"
#include "chardata/path_routines.h"
#include "chardata/sound.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/platform/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

class LetterCase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        platform::set_msgbox_handler([this](const std::string& t) { messages_.push_back(t); });
        platform::set_sound_handler([this](const std::string& p) { played_.push_back(p); });
        PMKEYINIT();
        WAVFKEYINIT();
    }
    void TearDown() override {
        platform::set_msgbox_handler({});
        platform::set_sound_handler({});
        platform::set_windows_dir("");
        WAVFWARN = 0;
        for (int p = 1; p <= PLMAX; ++p) CHDFNAME[p].clear();
    }
    std::string dos(const std::string& rel) const {
        return platform::from_native((dir_ / rel).string());
    }
    std::string native(const std::string& rel) const { return (dir_ / rel).string(); }
    void write(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((dir_ / rel).parent_path());
        testing::ScratchDir::write(dir_ / rel, bytes);
    }
    std::string read(const std::string& rel) const { return testing::ScratchDir::read(dir_ / rel); }
    std::set<std::string> listing(const std::string& rel) const { return scratch_.listing(rel); }

    testing::ScratchDir scratch_{"zorven-case"};
    const fs::path& dir_ = scratch_.dir();
    std::vector<std::string> messages_;
    std::vector<std::string> played_;
};

TEST_F(LetterCase, FexistAndPlaywavFindTheFileInAnyCase) {
    write("pack/sorune.wav", "RIFF");
    write("pack/ｂｅｌｌ.wav", "RIFF");
    WAVFWARN = 1;
    struct Case {
        std::string asked;
        std::string found;  // native, empty: not there
    };
    const Case cases[] = {
        {"PACK\\SORUNE.WAV", "pack/sorune.wav"},
        {"Pack\\Sorune.wav", "pack/sorune.wav"},
        {"PACK\\ＢＥＬＬ.WAV", "pack/ｂｅｌｌ.wav"},
        {"PACK\\SORUNE.WAVE", ""},
        {"PACKS\\SORUNE.WAV", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        messages_.clear();
        played_.clear();
        EXPECT_EQ(FEXIST(dos(c.asked)), c.found.empty() ? 0 : 1);
        PLAYWAV(dos(c.asked));
        if (c.found.empty()) {
            EXPECT_TRUE(played_.empty());
            EXPECT_EQ(messages_.size(), 1u);
        } else {
            EXPECT_EQ(played_, std::vector<std::string>{native(c.found)});
            EXPECT_TRUE(messages_.empty());
        }
    }
}

// The seat's waves are found in any case in the wave directory, beside the character file and
// among the own sounds, whose directory is told by a chime in any case too.
TEST_F(LetterCase, SeatWavesAndTheOwnSoundsAreFoundInAnyCase) {
    write("own/chimes.wav", "RIFF");
    write("own/tada.wav", "RIFF");
    write("pack/hello.wav", "RIFF");
    write("prog/keep.wav", "RIFF");
    platform::set_windows_dir(dos("OWN"));
    WAVFINIT();
    EXPECT_EQ(WAVFDIR[1], dos("OWN"));  // not its Media subdirectory
    CHDFNAME[2] = dos("PACK\\A.CHD");
    EXPECT_EQ(seat_wave_path(2, dos("PROG"), "KEEP.WAV"), dos("PROG\\KEEP.WAV"));
    EXPECT_EQ(seat_wave_path(2, dos("PROG"), "HELLO.WAV"), dos("PACK\\HELLO.WAV"));
    EXPECT_EQ(seat_wave_path(2, dos("PROG"), "TADA.WAV"), dos("OWN\\TADA.WAV"));
    PLAYWAV(seat_wave_path(2, WAVFDIR[2], WAVFNAME[2][1]));
    PLAYWAV(CHIMEWAVF);
    EXPECT_EQ(played_,
              (std::vector<std::string>{native("own/tada.wav"), native("own/chimes.wav")}));
}

// READCHD reads the file found; SAVECHD replaces it under its own name on disk; a new file is
// created under the name as given.
TEST_F(LetterCase, CharacterFilesAreReadAndReplacedUnderTheirNameOnDisk) {
    write("pack/a.chd", "NAME=\x82\xBB\x82\xE9\x82\xCB\r\n");  // そるね in Shift-JIS
    CHDFNAME[1] = dos("PACK\\A.CHD");
    PLNAME[1] = "";
    READCHD(1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(PLNAME[1], "そるね");

    PLNAME[1] = "ねるそ";
    SAVECHD(1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(listing("pack"), std::set<std::string>{"a.chd"});
    EXPECT_NE(read("pack/a.chd").find("\x82\xCB\x82\xE9\x82\xBB"), std::string::npos);

    CHDFNAME[1] = dos("PACK\\New.CHD");
    SAVECHD(1);
    EXPECT_EQ(listing("pack"), (std::set<std::string>{"a.chd", "New.CHD"}));
}

}  // namespace
}  // namespace zorven
