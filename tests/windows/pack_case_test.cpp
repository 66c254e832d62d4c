// SPDX-License-Identifier: MIT
// A character pack whose file names its waves in upper case, unpacked with lower-case names (as
// old archives often are), played through the windows as a player does: the character file is
// typed into the picker in upper case and loads, the editor's test button, the greeting and
// every move play the lower-case files, and the program's own sounds are found in lower case
// too. The sounds are recorded through the playback seam by the native path played.

#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/platform/nonregular_nodes.h"
#include "tests/windows/gui_support.h"
#include "windows/editor.h"
#include "windows/file_picker.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/settings.h"
#include "windows/title.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

std::string dos(const fs::path& p) {
    return platform::from_native(p.string());
}

class PackInLowerCase : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        testing::message_boxes().clear();
        std::string dir = (fs::temp_directory_path() / "zorven-pack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        root = dir;
        for (const char* name :
             {"own/chimes.wav", "own/tada.wav", "own/ding.wav", "own/chord.wav", "pack/up.wav",
              "pack/keep.wav", "pack/down.wav", "pack/hello.wav"}) {
            write(name, "RIFF");
        }
        const std::string chd =
            "NAME=ぱっく\r\nPMHELLO=こんにちは\r\nWAVFSUP=UP.WAV\r\n"
            "WAVFSKEEP=KEEP.WAV\r\nWAVFSDOWN=DOWN.WAV\r\n"
            "WAVFHELLO=HELLO.WAV\r\n";
        write("pack/sorune.chd", platform::utf8_to_cp932(chd).value());
        fs::create_directories(root / "prog");
        platform::set_app_dir(dos(root / "prog"));
        platform::set_current_dir(dos(root));
        // The own sounds' directory named in upper case: found all the same.
        platform::set_windows_dir(dos(root / "OWN"));
        platform::set_sound_handler([this](const std::string& native) {
            sounds.push_back(native);
            boxes_before.push_back(testing::message_boxes().size());
        });
    }
    void TearDown() override {
        testing::close_all_forms();
        platform::set_sound_handler({});
        platform::set_app_dir("");
        platform::set_current_dir("");
        platform::set_windows_dir("");
        for (std::int16_t p = 1; p <= PLMAX; ++p) CHDFNAME[p].clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
    std::string native(const std::string& rel) const { return (root / rel).string(); }

    fs::path root;
    std::vector<std::string> sounds;
    std::vector<std::size_t> boxes_before;
};

TEST_F(PackInLowerCase, PlaysItsWavesInTheGame) {
    // The title, the settings, and the editor for seat 2.
    ASSERT_NO_FATAL_FAILURE(testing::open_settings_from_title());
    ASSERT_TRUE(testing::wait_active(settings_window()->form));
    EXPECT_EQ(WAVFDIR[1], dos(root / "OWN"));  // the chime was found: not its Media directory
    testing::click(settings_window()->cmdMESSETUP[1]);
    testing::settle();
    EditorWindow* editor = editor_window();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(testing::wait_active(editor->form));

    // The character file typed into the picker in upper case, directory included.
    testing::click(editor->cmdLOADCHD);
    testing::settle();
    FilePickerWindow* picker = file_picker_window();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(testing::wait_active(picker->form));
    const std::string typed = dos(root / "PACK" / "SORUNE.CHD");
    testing::retype(picker->txtGFFNAME, typed);
    testing::click(picker->cmdOK);
    testing::settle();
    editor = editor_window();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(testing::wait_active(editor->form));
    testing::settle();
    EXPECT_EQ(testing::message_boxes(), std::vector<std::string>{typed + "をﾛｰﾄﾞします"});
    EXPECT_EQ(PLNAME[2], "ぱっく");
    EXPECT_EQ(editor->txtWAVFNAME[0].text(), "UP.WAV");

    // The test button finds the wave beside the character file, in lower case.
    testing::message_boxes().clear();
    testing::click(editor->cmdWAVTEST[0]);
    EXPECT_EQ(sounds, std::vector<std::string>{native("pack/up.wav")});
    EXPECT_TRUE(testing::message_boxes().empty());

    // Back to the settings, and the game: the greeting is the pack's own.
    sounds.clear();
    testing::click(editor->cmdRET);
    testing::settle();
    ASSERT_NE(settings_window(), nullptr);
    ASSERT_TRUE(testing::wait_active(settings_window()->form));
    testing::click(settings_window()->cmdGAMESTART);
    testing::settle();
    ASSERT_EQ(sounds, std::vector<std::string>{native("pack/hello.wav")});
    EXPECT_EQ(WAVFNAME[2][1], dos(root / "PACK" / "UP.WAV"));

    // One move of each seat, each with its sound: the person's and seat 3's from the own
    // sounds, the pack's from its lower-case files.
    GameMainWindow* game = game_main_window();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(testing::wait_active(game->form));
    sounds.clear();
    boxes_before.clear();
    testing::message_boxes().clear();
    testing::click(game->lblCARD[1]);
    testing::settle();
    ASSERT_EQ(sounds.size(), 3u);
    const std::set<std::string> own = {native("own/tada.wav"), native("own/ding.wav"),
                                       native("own/chord.wav")};
    const std::set<std::string> pack = {native("pack/up.wav"), native("pack/keep.wav"),
                                        native("pack/down.wav")};
    EXPECT_EQ(own.count(sounds[0]), 1u) << sounds[0];
    EXPECT_EQ(pack.count(sounds[1]), 1u) << sounds[1];
    EXPECT_EQ(own.count(sounds[2]), 1u) << sounds[2];
    // Each sound comes just before its move's report: the pack's before the one naming it.
    EXPECT_EQ(boxes_before, (std::vector<std::size_t>{0, 1, 2}));
    ASSERT_GE(testing::message_boxes().size(), 2u);
    EXPECT_NE(testing::message_boxes()[1].find("ぱっく"), std::string::npos);
}

// A wave picked by a name in another case than on disk is copied from the file found, under the
// name as given; over a file of the program's directory that differs only in case, that file is
// replaced under its own name. A FIFO, a device, a socket or a link to one named as the source
// is not opened: nothing is copied, and the copy reports it (ENODEV).
TEST_F(PackInLowerCase, PickedWavesAreCopiedFromTheFileFound) {
    write("pack/up.wav", "RIFF up");
    write("pack/keep.wav", "RIFF keep");
    write("prog/keep.wav", "old");
    testing::NonRegularNodes nodes(".WAV");
    NOWPL = 2;
    GFOK = 0;
    open_form(frmMESSETUP);
    EditorWindow* editor = editor_window();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(testing::wait_active(editor->form));
    const auto pick = [&](int box, const std::string& name) {
        testing::message_boxes().clear();
        testing::click(editor->cmdGETWAVFNAME[box]);
        testing::settle();
        FilePickerWindow* picker = file_picker_window();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testing::wait_active(picker->form));
        picker->txtGFFNAME.set_text(name);
        testing::click(picker->cmdOK);
        ASSERT_TRUE(testing::wait_active(editor->form));
        testing::settle();
    };

    pick(0, dos(root / "PACK" / "UP.WAV"));
    EXPECT_EQ(WAVFNAME[2][1], "UP.WAV");
    pick(1, dos(root / "Pack" / "Keep.Wav"));
    EXPECT_EQ(WAVFNAME[2][2], "Keep.Wav");
    std::set<std::string> in_prog;
    for (const auto& e : fs::directory_iterator(root / "prog")) in_prog.insert(e.path().filename());
    EXPECT_EQ(in_prog, (std::set<std::string>{"UP.WAV", "keep.wav"}));
    std::ifstream up(root / "prog" / "UP.WAV"), keep(root / "prog" / "keep.wav");
    std::string up_bytes, keep_bytes;
    std::getline(up, up_bytes);
    std::getline(keep, keep_bytes);
    EXPECT_EQ(up_bytes, "RIFF up");
    EXPECT_EQ(keep_bytes, "RIFF keep");

    for (const testing::NonRegularNodes::Node& n : nodes.nodes()) {
        SCOPED_TRACE(n.kind + ": " + n.name);
        if (n.name.find('/') != std::string::npos) continue;  // no plain file name
        const std::string before = WAVFNAME[2][3];
        pick(2, dos(nodes.path(n.name)));
        ASSERT_EQ(testing::message_boxes().size(), 2u);
        EXPECT_EQ(testing::message_boxes()[1], "ファイルがコピーできません/" +
                                                   dos(root / "prog" / n.name) + "/ " +
                                                   std::to_string(ENODEV));
        EXPECT_EQ(WAVFNAME[2][3], before);
        EXPECT_FALSE(fs::exists(root / "prog" / n.name));
        EXPECT_EQ(nodes.opens(), 0);
    }
}

}  // namespace
}  // namespace zorven
