// SPDX-License-Identifier: MIT
// The default sounds are set up in the sound directory, PLAYWAV plays only existing files and
// reports a missing one only when asked to, and the generated default sounds are gentle PCM.

#include "chardata/sound.h"

#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed afterwards, with the seams recording what they get.
class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zorven_sound_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        platform::set_msgbox_handler([this](const std::string& t) { messages_.push_back(t); });
        platform::set_sound_handler([this](const std::string& p) { played_.push_back(p); });
        WAVFWARN = 0;
    }
    void TearDown() override {
        platform::set_msgbox_handler({});
        platform::set_sound_handler({});
        platform::set_windows_dir("");
        WAVFWARN = 0;
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // DOS-style name of a path below the test directory.
    std::string dos(const std::string& rel = "") const {
        return platform::from_native(rel.empty() ? dir_.string() : (dir_ / rel).string());
    }
    void touch(const std::string& rel) const {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel) << "RIFF";
    }

    fs::path dir_;
    std::vector<std::string> messages_;
    std::vector<std::string> played_;
};

TEST_F(Sound, DefaultsPointIntoTheSoundDirectoryOrItsMediaSubdirectory) {
    for (const bool has_chime : {true, false}) {
        SCOPED_TRACE(has_chime ? "CHIMES.WAV present" : "CHIMES.WAV missing");
        fs::remove_all(dir_ / "CHIMES.WAV");
        if (has_chime) touch("CHIMES.WAV");
        // Media holds a chime too: only the directory itself decides.
        touch("Media/CHIMES.WAV");
        platform::set_windows_dir(dos());
        for (int p = 1; p <= PLMAX; ++p) WAVFNAME[p][4] = "HELLO" + std::to_string(p) + ".WAV";

        WAVFINIT();

        const std::string d = has_chime ? dos() : dos() + "\\Media";
        EXPECT_EQ(WINDIR(), dos());
        EXPECT_EQ(CHIMEWAVF, d + "\\CHIMES.WAV");
        for (int p = 1; p <= PLMAX; ++p) {
            EXPECT_EQ(WAVFDIR[p], d) << p;
            EXPECT_EQ(WAVFNAME[p][1], "TADA.WAV") << p;
            EXPECT_EQ(WAVFNAME[p][2], "DING.WAV") << p;
            EXPECT_EQ(WAVFNAME[p][3], "CHORD.WAV") << p;
            EXPECT_EQ(WAVFNAME[p][4], "HELLO" + std::to_string(p) + ".WAV") << p;
        }
    }
}

TEST_F(Sound, PlaysOnlyExistingFilesAndWarnsOfMissingOnesOnlyWhenAsked) {
    touch("A.WAV");
    fs::create_directories(dir_ / "SUB");
    const struct {
        std::string path;
        std::int16_t warn;
        bool plays;
    } cases[] = {
        {dos("A.WAV"), 0, true},     {dos("A.WAV"), 1, true}, {dos("NONE.WAV"), 0, false},
        {dos("NONE.WAV"), 1, false}, {dos("SUB"), 0, false},  {dos("SUB"), 1, false},
        {dos() + "\\", 1, false},    {"", 0, false},          {"", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\" WAVFWARN " + std::to_string(c.warn));
        messages_.clear();
        played_.clear();
        WAVFWARN = c.warn;

        PLAYWAV(c.path);

        if (c.plays) {
            ASSERT_EQ(played_.size(), 1u);
            EXPECT_EQ(played_[0], (dir_ / "A.WAV").string());
            EXPECT_TRUE(messages_.empty());
        } else {
            EXPECT_TRUE(played_.empty());
            if (c.warn == 1) {
                ASSERT_EQ(messages_.size(), 1u);
                EXPECT_EQ(messages_[0], "ファイル " + c.path + " が存在しません");
            } else {
                EXPECT_TRUE(messages_.empty());
            }
        }
    }
}

// The real backend is handed the file PLAYWAV opened, with its path: the very file, readable
// from its descriptor once its name is gone. A test's handler, given the path alone, leaves no
// descriptor open behind it.
TEST_F(Sound, TheBackendIsHandedTheOpenFileAndNoDescriptorIsLeft) {
    std::ofstream(dir_ / "a.wav") << "RIFF and more";
    const auto open_fds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = open_fds();
    for (int k = 0; k < 3; ++k) PLAYWAV(dos("A.WAV"));
    EXPECT_EQ(played_.size(), 3u);
    EXPECT_EQ(open_fds(), before) << "a descriptor was left open for a test's handler";

    platform::set_sound_handler({});
    std::vector<std::pair<std::string, int>> handed;
    platform::set_sound_backend(
        [&handed](const std::string& p, int fd) { handed.emplace_back(p, fd); });
    PLAYWAV(dos("A.WAV"));
    platform::set_sound_backend({});
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, (dir_ / "a.wav").string());
    const int fd = handed[0].second;
    ASSERT_GE(fd, 0) << "the backend got no open file";
    fs::remove(dir_ / "a.wav");
    char bytes[32] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 13);
    EXPECT_EQ(std::string(bytes), "RIFF and more");
    EXPECT_EQ(::close(fd), 0);
}

// A seat's wave is looked for in its wave directory, then beside its character data file, then
// among the program's own sounds; the first found is the one played, with no missing-file message.
// A name found nowhere, and the empty name, keep the wave directory's path (and are reported as
// missing in the editor, silent in the game).
TEST_F(Sound, SeatWavesAreFoundBesideTheCharacterFileOrAmongTheOwnSounds) {
    touch("own/CHIMES.WAV");
    touch("own/DING.WAV");
    touch("own/BOTH.WAV");
    touch("pack/PACK.WAV");
    touch("pack/BOTH.WAV");
    touch("pack/KEEP.WAV");
    touch("prog/KEEP.WAV");
    touch("pack/\x82\xBB\x82\xE9\x82\xCB.WAV");  // そるね.WAV in Shift-JIS bytes
    platform::set_windows_dir(dos("own"));
    const std::string prog = dos("prog");
    struct Case {
        std::string chd;   // CHDFNAME(2)
        std::string name;  // the wave name
        std::string found;
    };
    const Case cases[] = {
        {dos("pack\\A.CHD"), "KEEP.WAV", dos("prog\\KEEP.WAV")},  // the wave directory first
        {dos("pack\\A.CHD"), "PACK.WAV", dos("pack\\PACK.WAV")},  // then beside the file
        {dos("pack\\A.CHD"), "BOTH.WAV", dos("pack\\BOTH.WAV")},
        {dos("pack\\A.CHD"), "そるね.WAV", dos("pack\\そるね.WAV")},
        {dos("pack\\A.CHD"), "DING.WAV", dos("own\\DING.WAV")},  // then the own sounds
        {"", "DING.WAV", dos("own\\DING.WAV")},
        {"", "PACK.WAV", prog + "\\PACK.WAV"},  // no file: nothing beside it
        {dos("pack\\A.CHD"), "NONE.WAV", prog + "\\NONE.WAV"},
        {dos("pack\\A.CHD"), "", prog + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chd + " " + c.name);
        CHDFNAME[2] = c.chd;
        EXPECT_EQ(seat_wave_path(2, prog, c.name), c.found);
        // Another seat's character file is not looked at.
        CHDFNAME[3] = "";
        EXPECT_NE(seat_wave_path(3, prog, c.name).rfind(dos("pack"), 0), 0u);
    }

    // The game, the greetings and the editor play what was found; with the own sounds in their
    // Media subdirectory (no chime beside them) that is where they are looked for.
    CHDFNAME[2] = dos("pack\\A.CHD");
    WAVFWARN = 1;
    PLAYWAV(seat_wave_path(2, prog, "そるね.WAV"));
    EXPECT_EQ(played_,
              std::vector<std::string>{(dir_ / "pack/\x82\xBB\x82\xE9\x82\xCB.WAV").string()});
    EXPECT_TRUE(messages_.empty());
    touch("media/Media/DING.WAV");
    platform::set_windows_dir(dos("media"));
    EXPECT_EQ(seat_wave_path(2, prog, "DING.WAV"), dos("media\\Media\\DING.WAV"));
    CHDFNAME[2] = "";
}

// Reads a little-endian field of a WAVE header.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(DefaultSounds, AreShortGentle16BitMonoPcmThatStartAndEndInSilence) {
    for (const char* name : {"TADA.WAV", "DING.WAV", "CHORD.WAV", "CHIMES.WAV"}) {
        SCOPED_TRACE(name);
        std::ifstream in(fs::path(ZORVEN_SOUNDS_DIR) / name, std::ios::binary);
        ASSERT_TRUE(in.is_open());
        const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le(b, 20, 2), 1u);   // PCM
        EXPECT_EQ(le(b, 22, 2), 1u);   // mono
        EXPECT_EQ(le(b, 34, 2), 16u);  // bits
        const std::uint32_t rate = le(b, 24, 4);
        EXPECT_EQ(b.substr(36, 4), "data");
        const std::uint32_t bytes = le(b, 40, 4);
        ASSERT_EQ(b.size(), 44u + bytes);
        const std::size_t n = bytes / 2;
        EXPECT_GT(n, rate / 2);  // long enough to be heard
        EXPECT_LT(n, rate);      // under a second

        std::vector<int> s(n);
        int peak = 0;
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = static_cast<std::int16_t>(le(b, 44 + 2 * i, 2));
            peak = std::max(peak, std::abs(s[i]));
        }
        // Moderate level: loud enough, far from clipping.
        EXPECT_GT(peak, 32767 / 4);
        EXPECT_LT(peak, 32767 * 3 / 4);
        // No click: silence at both ends, reached through smooth fades (the first and the last
        // millisecond stay far below the peak).
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        const std::size_t edge = rate / 1000;  // 1 ms
        for (std::size_t i = 0; i < edge; ++i) {
            EXPECT_LT(std::abs(s[i]), peak / 4) << "sample " << i;
            EXPECT_LT(std::abs(s[n - 1 - i]), peak / 4) << "sample " << n - 1 - i;
        }
    }
}

}  // namespace
}  // namespace zorven
