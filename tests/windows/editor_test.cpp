// SPDX-License-Identifier: MIT
// The character editor: seat NOWPL's data shown in the boxes and stored back, loading and saving
// a character data file and picking wave files through the file picker (copied into the
// program's directory when they lie elsewhere), the test buttons, and the way back.

#include "windows/editor.h"

#include "chardata/chardata.h"
#include "chardata/path_routines.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/wave.h"
#include "state/game_state.h"
#include "tests/chardata/byte_values.h"
#include "tests/windows/gui_support.h"
#include "windows/file_picker.h"
#include "windows/forms.h"
#include "windows/settings.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

std::string dos(const fs::path& p) {
    return platform::from_native(p.string());
}

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        testing::message_boxes().clear();
        ASSERT_TRUE(tmp.isValid());
        root = fs::path(tmp.path().toStdString());
        app = root / "prog";
        other = root / "other";
        fs::create_directories(app);
        fs::create_directories(other);
        platform::set_app_dir(dos(app));
        platform::set_current_dir(dos(other));
        platform::set_sound_handler([this](const std::string& path) { sounds.push_back(path); });

        NL = "\n";
        PMKEYINIT();
        WAVFKEYINIT();
        for (std::int16_t p = 1; p <= PLMAX; ++p) {
            const std::string n = std::to_string(p);
            PLNAME[p] = "名前" + n;
            PLSNAME[p] = "長い名前" + n;
            YOURINFO[p] = "作者" + n;
            WAVFINFO[p] = "音の説明" + n;
            for (std::int16_t k = 1; k <= PMKEYMAX; ++k) {
                PLMES[p][k] = "台詞" + n + "-" + std::to_string(k);
            }
            for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) {
                WAVFNAME[p][w] = "W" + n + std::to_string(w) + ".WAV";
            }
            WAVFDIR[p] = "C:\\SOUNDS" + n;
            CHDFNAME[p].clear();
        }
        GFOK = 0;
        GFMODE.clear();
        WAVFWARN = 0;
    }

    void TearDown() override {
        testing::close_all_forms();
        platform::set_app_dir("");
        platform::set_current_dir("");
        platform::set_windows_dir("");
        platform::set_sound_handler({});
    }

    // As the settings window opens it: GFOK cleared, the seat chosen.
    EditorWindow& open_editor(std::int16_t p) {
        GFOK = 0;
        NOWPL = p;
        open_form(frmMESSETUP);
        EditorWindow* w = editor_window();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(testing::wait_active(w->form));
        testing::settle();
        return *w;
    }

    // Types a name into the picker (which must be open) and confirms or cancels it; then the
    // editor is in front again and its activation has run.
    void answer_picker(const std::string& name, bool ok) {
        FilePickerWindow* picker = file_picker_window();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testing::wait_active(picker->form));
        picker->txtGFFNAME.set_text("");
        testing::type(picker->txtGFFNAME, name);
        testing::click(ok ? picker->cmdOK : picker->cmdCAN);
        EXPECT_FALSE(form_exists(frmGETFILENAME));
        ASSERT_NE(editor_window(), nullptr);
        ASSERT_TRUE(testing::wait_active(editor_window()->form));
        testing::settle();
        // The answer is used up.
        EXPECT_EQ(GFOK, 0);
        EXPECT_EQ(GFMODE, "");
    }

    static void retype(ui::TextBox& box, const std::string& text) {
        box.set_text("");
        testing::type(box, text);
    }

    QTemporaryDir tmp;
    fs::path root, app, other;
    std::vector<std::string> sounds;
};

// Opening the editor for a seat shows that seat's name, lines, wave names, comments and wave
// directory, switches the missing-file warning on, and its first activation points WAVFDIR at
// the program's directory.
TEST_F(Editor, ShowsTheSeatItIsOpenedFor) {
    for (const std::int16_t p : {std::int16_t{3}, std::int16_t{2}}) {
        SCOPED_TRACE(p);
        const std::string n = std::to_string(p);
        const std::string dir_before = WAVFDIR[p];
        EditorWindow& w = open_editor(p);
        EXPECT_EQ(w.lblWHO.caption(), "ﾌﾟﾚｰﾔｰ " + n + "名前" + n + "のデータ");
        EXPECT_EQ(w.txtMESNAI[0].text(), "台詞" + n + "-1");
        EXPECT_EQ(w.txtMESNAI[1].text(), "台詞" + n + "-2");
        EXPECT_EQ(w.txtMESNAI[2].text(), "台詞" + n + "-3");
        EXPECT_EQ(w.txtMESNAI[3].text(), "台詞" + n + "-16");
        for (int i = 0; i <= 3; ++i) {
            EXPECT_EQ(w.txtWAVFNAME[i].text(), "W" + n + std::to_string(i + 1) + ".WAV");
        }
        EXPECT_EQ(w.txtYOURINFO.text(), "作者" + n);
        EXPECT_EQ(w.txtWAVFINFO.text(), "音の説明" + n);
        EXPECT_EQ(w.lblWAVFDIR.caption(), dir_before);
        EXPECT_FALSE(w.lblWAVFDIR.visible());
        EXPECT_EQ(w.lblCHDFNAME.caption(), "lblCHDFNAME");
        EXPECT_EQ(WAVFWARN, 1);
        EXPECT_EQ(WAVFDIR[p], dos(app));
        EXPECT_TRUE(testing::message_boxes().empty());
        close_form(frmMESSETUP);
    }
}

// Returning to the settings at once stores the wave directory the editor showed, so WAVFDIR
// is as it was before the editor opened; the editor is gone and the settings window is there.
TEST_F(Editor, OpenAndReturnKeepsTheWaveDirectory) {
    EditorWindow& w = open_editor(3);
    ASSERT_EQ(WAVFDIR[3], dos(app));
    testing::click(w.cmdRET);
    testing::settle();
    EXPECT_EQ(WAVFDIR[3], "C:\\SOUNDS3");
    EXPECT_FALSE(form_exists(frmMESSETUP));
    EXPECT_TRUE(form_exists(frmCSSETUP));
}

// The way back also closes a picker still open: no answer can come any more for an editor that
// is gone (its OK would bring the editor back over the settings window).
TEST_F(Editor, ReturnClosesAnOpenPicker) {
    EditorWindow& w = open_editor(2);
    testing::click(w.cmdGETWAVFNAME[3]);
    ASSERT_NE(file_picker_window(), nullptr);
    testing::click(w.cmdRET);
    testing::settle();
    EXPECT_FALSE(form_exists(frmGETFILENAME));
    EXPECT_FALSE(form_exists(frmMESSETUP));
    ASSERT_TRUE(form_exists(frmCSSETUP));
    EXPECT_TRUE(testing::wait_active(settings_window()->form));
}

// What is typed into the boxes (a line, a wave name, both comments) is stored by a save (and
// written to the file), by a wave pick and by the return button, but not by a load: load and
// cancel shows the stored values again, and the program's directory, set by the first
// activation, as the editor's wave directory.
TEST_F(Editor, EditsAreStoredBySaveWavePickAndReturnNotByLoad) {
    write_file(app / "OWN.WAV", "RIFF own");
    const std::string saved = dos(other / "新しい.CHD");
    struct Case {
        const char* name;
        std::function<void(EditorWindow&)> act;
        bool stored;
        std::string wave_dir;  // the editor's wave directory afterwards
    };
    const Case cases[] = {
        {"save",
         [&](EditorWindow& w) {
             testing::click(w.cmdSAVECHD);
             answer_picker(saved, true);
         },
         true, "C:\\SOUNDS2"},
        {"wave pick",
         [&](EditorWindow& w) {
             testing::click(w.cmdGETWAVFNAME[1]);
             answer_picker(dos(app / "OWN.WAV"), true);
         },
         true, dos(app)},
        {"return", [](EditorWindow& w) { testing::click(w.cmdRET); }, true, ""},
        {"load, cancel",
         [&](EditorWindow& w) {
             testing::click(w.cmdLOADCHD);
             answer_picker("C:\\NOWHERE\\X.CHD", false);
         },
         false, dos(app)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLMES[2][1] = "古い台詞";
        PLMES[2][16] = "古い挨拶";
        WAVFNAME[2][4] = "OLD.WAV";
        YOURINFO[2] = "古い作者";
        WAVFINFO[2] = "古い音の説明";
        WAVFDIR[2] = "C:\\SOUNDS2";
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        retype(w.txtMESNAI[0], "打った台詞");
        retype(w.txtMESNAI[3], "打った挨拶");
        retype(w.txtWAVFNAME[3], "TYPED.WAV");
        retype(w.txtYOURINFO, "打った作者");
        retype(w.txtWAVFINFO, "打った音の説明");
        c.act(w);
        EXPECT_EQ(PLMES[2][1], c.stored ? "打った台詞" : "古い台詞");
        EXPECT_EQ(PLMES[2][16], c.stored ? "打った挨拶" : "古い挨拶");
        EXPECT_EQ(WAVFNAME[2][4], c.stored ? "TYPED.WAV" : "OLD.WAV");
        EXPECT_EQ(YOURINFO[2], c.stored ? "打った作者" : "古い作者");
        EXPECT_EQ(WAVFINFO[2], c.stored ? "打った音の説明" : "古い音の説明");
        if (EditorWindow* still = editor_window()) {
            EXPECT_EQ(still->txtMESNAI[0].text(), PLMES[2][1]);
            EXPECT_EQ(still->txtMESNAI[3].text(), PLMES[2][16]);
            EXPECT_EQ(still->txtWAVFNAME[3].text(), WAVFNAME[2][4]);
            EXPECT_EQ(still->txtYOURINFO.text(), YOURINFO[2]);
            EXPECT_EQ(still->txtWAVFINFO.text(), WAVFINFO[2]);
            EXPECT_EQ(still->lblWAVFDIR.caption(), c.wave_dir);
        }
        testing::close_all_forms();
    }
    // The save wrote what was typed into the file, after its own notice.
    const std::string file = platform::cp932_to_utf8(read_file(other / "新しい.CHD"));
    for (const char* line : {"PMSUP=打った台詞", "PMHELLO=打った挨拶", "WAVFHELLO=TYPED.WAV",
                             "YOURINFO=打った作者", "WAVFINFO=打った音の説明"}) {
        EXPECT_NE(file.find(std::string("\r\n") + line + "\r\n"), std::string::npos)
            << line << " in " << file;
    }
    EXPECT_EQ(CHDFNAME[2], saved);
}

// A wave file picked from the program's own directory is taken as it is; one from any other
// directory (also one that differs only in letter case, which is another directory here) is
// announced in the seven-line message, with both directories upper-cased (every letter a-z)
// and the file name as it is, and copied with its real name over a file of that name. A name
// that is no wave file is never copied over the program's files. Either way the key names the
// bare file in the program's directory.
TEST_F(Editor, PickedWaveEndsUpInTheProgramDirectory) {
    const fs::path same_but_case = root / "Prog";
    const fs::path letters = root / "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        fs::path dir;
        std::string name;
        bool copied;
        fs::path prog = {};  // the program's directory, when not the fixture's
    };
    const Case cases[] = {
        {app, "Bell.wav", false},          {other, "Bell.wav", true},
        {same_but_case, "Bell.wav", true}, {other, "zorven", false},
        {other, "Bell.wav.CHD", false},    {letters / "src", "Buzz.wav", true, letters / "prog"}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.dir / c.name).string());
        const fs::path prog_dir = c.prog.empty() ? app : c.prog;
        fs::create_directories(prog_dir);
        platform::set_app_dir(dos(prog_dir));
        write_file(prog_dir / c.name, "old");
        write_file(c.dir / c.name, c.dir == prog_dir ? "old" : "new");
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[2]);
        answer_picker(dos(c.dir / c.name), true);

        if (c.copied) {
            const std::string src = upper(dos(c.dir));
            const std::string prog = upper(dos(prog_dir));
            EXPECT_EQ(
                testing::message_boxes(),
                std::vector<std::string>{"指定したファイルのあるディレクトリ" + src + "\n" +
                                         "「ZORVEN」を実行しているディレクトリ" + prog + "\n\n" +
                                         "ファイルが別のディレクトリにありますので\n" +
                                         "「ZORVEN」ディレクトにコピーします\n\n" + src + "\\" +
                                         c.name + "→" + prog + "\\" + c.name});
        } else {
            EXPECT_TRUE(testing::message_boxes().empty());
        }
        EXPECT_EQ(read_file(prog_dir / c.name), c.copied ? "new" : "old");
        EXPECT_EQ(WAVFNAME[2][3], c.name);
        EXPECT_EQ(WAVFDIR[2], dos(prog_dir));
        EXPECT_EQ(w.txtWAVFNAME[2].text(), c.name);
        EXPECT_EQ(w.lblWAVFDIR.caption(), dos(prog_dir));
        close_form(frmMESSETUP);
    }
}

// The program's directory is created, with its parents, when the first wave is copied there.
TEST_F(Editor, FirstCopyCreatesTheProgramDirectory) {
    const fs::path data = root / "home" / ".local" / "share" / "zorven";
    platform::set_app_dir(dos(data));
    write_file(other / "Bell.wav", "RIFF bell");
    EditorWindow& w = open_editor(2);
    testing::message_boxes().clear();
    testing::click(w.cmdGETWAVFNAME[0]);
    answer_picker(dos(other / "Bell.wav"), true);
    EXPECT_EQ(testing::message_boxes().size(), 1u);  // the copy's notice alone
    EXPECT_EQ(read_file(data / "Bell.wav"), "RIFF bell");
    EXPECT_EQ(WAVFNAME[2][1], "Bell.wav");
    EXPECT_EQ(WAVFDIR[2], dos(data));
}

// A copy that fails is reported after its notice, naming the destination and the platform's
// error number; the wave name stays as it was and nothing is left half-copied.
TEST_F(Editor, AFailedCopyIsReportedAndKeepsTheName) {
    write_file(other / "Bell.wav", "RIFF bell");
    write_file(root / "plain", "p");
    struct Case {
        const char* what;
        fs::path prog;
        fs::path picked;
        int error;
    };
    const Case cases[] = {
        {"the program's directory cannot be made", root / "plain" / "zorven", other / "Bell.wav",
         ENOTDIR},
        {"a directory in the way", app, other / "Bell.wav", EISDIR},
        {"the picked file is not there", app, other / "Gone.wav", ENOENT},
    };
    fs::create_directories(app / "Bell.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::set_app_dir(dos(c.prog));
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[2]);
        answer_picker(dos(c.picked), true);
        const std::string name = c.picked.filename().string();
        const std::vector<std::string>& boxes = testing::message_boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[0].find("「ZORVEN」ディレクトにコピーします"), std::string::npos);
        EXPECT_EQ(boxes[1], "ファイルがコピーできません/" + dos(c.prog) + "\\" + name + "/ " +
                                std::to_string(c.error));
        EXPECT_EQ(WAVFNAME[2][3], "W23.WAV");
        EXPECT_EQ(w.txtWAVFNAME[2].text(), "W23.WAV");
        close_form(frmMESSETUP);
    }
    EXPECT_TRUE(fs::is_empty(app / "Bell.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()), 1);
}

// The editor copies a wave only up to the size the player plays: a file just over it is refused
// with a message naming it and the limit, nothing copied and the name kept; one of exactly the
// limit is copied (the player plays it).
TEST_F(Editor, AWaveOverThePlayersLimitIsNotCopied) {
    struct Case {
        std::uintmax_t size;
        bool copied;
    };
    const Case cases[] = {{platform::MAX_WAVE_FILE_BYTES + 1, false},
                          {platform::MAX_WAVE_FILE_BYTES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(other / "Big.wav", "RIFF");
        fs::resize_file(other / "Big.wav", c.size);
        std::error_code ec;
        fs::remove(app / "Big.wav", ec);
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[2]);
        answer_picker(dos(other / "Big.wav"), true);
        const std::vector<std::string>& boxes = testing::message_boxes();
        if (c.copied) {
            EXPECT_EQ(boxes.size(), 1u);  // the copy's notice alone
            EXPECT_EQ(fs::file_size(app / "Big.wav"), c.size);
            EXPECT_EQ(WAVFNAME[2][3], "Big.wav");
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1], "ファイルが大きすぎます/コピーできません/" + upper(dos(other)) +
                                    "\\Big.wav\n64MB までの音声ファイルしか鳴りません");
            EXPECT_FALSE(fs::exists(app / "Big.wav"));
            EXPECT_EQ(WAVFNAME[2][3], "W23.WAV");
            EXPECT_EQ(w.txtWAVFNAME[2].text(), "W23.WAV");
        }
        close_form(frmMESSETUP);
    }
    fs::remove(other / "Big.wav");
    fs::remove(app / "Big.wav");
}

// The picker confirmed with no file selected hands back its directory and a backslash: from
// another directory the copy notice comes (with the directories and nothing after the
// backslashes), nothing is copied, and the key's wave name becomes empty; from the program's
// own directory the name becomes empty without a word. The other keys keep their names.
TEST_F(Editor, WavePickWithNoFileSelected) {
    write_file(other / "Bell.wav", "RIFF bell");
    for (const fs::path& dir : {other, app}) {
        SCOPED_TRACE(dir.string());
        platform::set_current_dir(dos(dir));
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[2]);
        FilePickerWindow* picker = file_picker_window();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testing::wait_active(picker->form));
        testing::settle();
        ASSERT_EQ(picker->txtGFFNAME.text(), dos(dir) + "\\");
        testing::click(picker->cmdOK);
        ASSERT_TRUE(testing::wait_active(w.form));
        testing::settle();
        if (dir == other) {
            const std::string src = upper(dos(other));
            const std::string prog = upper(dos(app));
            EXPECT_EQ(testing::message_boxes(),
                      std::vector<std::string>{"指定したファイルのあるディレクトリ" + src + "\n" +
                                               "「ZORVEN」を実行しているディレクトリ" + prog +
                                               "\n\nファイルが別のディレクトリにありますので\n" +
                                               "「ZORVEN」ディレクトにコピーします\n\n" + src +
                                               "\\→" + prog + "\\"});
        } else {
            EXPECT_TRUE(testing::message_boxes().empty());
        }
        EXPECT_TRUE(fs::is_empty(app));
        EXPECT_EQ(WAVFNAME[2][3], "");
        EXPECT_EQ(w.txtWAVFNAME[2].text(), "");
        EXPECT_EQ(WAVFNAME[2][2], "W22.WAV");
        EXPECT_EQ(WAVFDIR[2], dos(app));
        close_form(frmMESSETUP);
        WAVFNAME[2][3] = "W23.WAV";
    }
}

// A picked name that the character data file cannot hold is refused at the pick with a message
// naming it: nothing is copied or stored, so the seat can still be saved.
TEST_F(Editor, ANameCp932CannotHoldIsRefusedAtThePick) {
    write_file(other / "소리.WAV", "RIFF");
    EditorWindow& w = open_editor(2);
    testing::message_boxes().clear();
    testing::click(w.cmdGETWAVFNAME[1]);
    FilePickerWindow* picker = file_picker_window();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(testing::wait_active(picker->form));
    testing::settle();
    // The name as a click on the listed file puts it into the name box.
    picker->txtGFFNAME.set_text(dos(other / "소리.WAV"));
    testing::click(picker->cmdOK);
    ASSERT_TRUE(testing::wait_active(w.form));
    testing::settle();
    EXPECT_EQ(
        testing::message_boxes(),
        std::vector<std::string>{"ファイル名 소리.WAV "
                                 "にはキャラクタデータファイルに書けない文字が含まれています"
                                 "ので、設定できません\nファイル名を変えてから選んでください"});
    EXPECT_TRUE(fs::is_empty(app));
    EXPECT_EQ(WAVFNAME[2][2], "W22.WAV");
    EXPECT_EQ(w.txtWAVFNAME[1].text(), "W22.WAV");

    testing::message_boxes().clear();
    testing::click(w.cmdSAVECHD);
    answer_picker(dos(other / "SAVED.CHD"), true);
    EXPECT_EQ(testing::message_boxes(),
              std::vector<std::string>{dos(other / "SAVED.CHD") + "にｾｰﾌﾞします"});
    EXPECT_TRUE(fs::exists(other / "SAVED.CHD"));
}

// A test button finds its wave as the game does: in the editor's wave directory, else beside the
// seat's character data file, else among the program's own sounds, with no message; only a name
// found nowhere is reported, with the wave directory's path.
TEST_F(Editor, TestButtonsFindWavesBesideTheFileAndAmongTheOwnSounds) {
    const fs::path own = root / "own";
    write_file(own / "CHIMES.WAV", "RIFF");
    write_file(own / "DING.WAV", "RIFF");
    write_file(other / "PACK.WAV", "RIFF");
    platform::set_windows_dir(dos(own));
    CHDFNAME[2] = dos(other / "PACK.CHD");
    WAVFDIR[2] = dos(app);
    EditorWindow& w = open_editor(2);
    testing::message_boxes().clear();
    const struct {
        int box;
        const char* name;
        fs::path played;
    } cases[] = {{1, "DING.WAV", own / "DING.WAV"}, {0, "PACK.WAV", other / "PACK.WAV"}};
    for (const auto& c : cases) {
        sounds.clear();
        retype(w.txtWAVFNAME[c.box], c.name);
        testing::click(w.cmdWAVTEST[c.box]);
        EXPECT_EQ(sounds, std::vector<std::string>{c.played.string()}) << c.name;
    }
    EXPECT_TRUE(testing::message_boxes().empty());
    sounds.clear();
    retype(w.txtWAVFNAME[2], "NONE.WAV");
    testing::click(w.cmdWAVTEST[2]);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(testing::message_boxes(),
              std::vector<std::string>{"ファイル " + dos(app) + "\\NONE.WAV が存在しません"});
    platform::set_windows_dir("");
}

// A load announces the file, shows its entries at once and keeps every key the file does not
// name; a load or save that fails ends in the character data file's message and changes
// nothing, the earlier file included.
TEST_F(Editor, LoadAndSaveThroughThePicker) {
    const fs::path chd = other / "Hana.CHD";
    write_file(chd, *platform::utf8_to_cp932("REM 説明\r\nNAME=はな\r\nPMSUP=行くよ\r\n"
                                             "WAVFSKEEP=KEEP.WAV\r\nYOURINFO=作者はな\r\n"));
    EditorWindow& w = open_editor(3);
    testing::message_boxes().clear();
    testing::click(w.cmdLOADCHD);
    answer_picker(dos(chd), true);
    EXPECT_EQ(testing::message_boxes(), std::vector<std::string>{dos(chd) + "をﾛｰﾄﾞします"});
    EXPECT_EQ(w.lblCHDFNAME.caption(), dos(chd));
    EXPECT_EQ(w.lblWHO.caption(), "ﾌﾟﾚｰﾔｰ 3はなのデータ");
    EXPECT_EQ(w.txtMESNAI[0].text(), "行くよ");
    EXPECT_EQ(w.txtWAVFNAME[1].text(), "KEEP.WAV");
    EXPECT_EQ(w.txtYOURINFO.text(), "作者はな");
    EXPECT_EQ(w.txtMESNAI[1].text(), "台詞3-2");
    EXPECT_EQ(w.txtMESNAI[3].text(), "台詞3-16");
    EXPECT_EQ(w.txtWAVFNAME[0].text(), "W31.WAV");
    EXPECT_EQ(w.txtWAVFINFO.text(), "音の説明3");
    EXPECT_EQ(PLSNAME[3], "長い名前3");

    const std::string before = read_file(chd);
    struct Failure {
        ui::Button& button;
        std::string name;
        std::vector<std::string> messages;
    };
    const std::string missing = dos(other / "none" / "X.CHD");
    const Failure failures[] = {
        {w.cmdLOADCHD, missing, {missing + "をﾛｰﾄﾞします", "ファイルが見つかりません/READCHD"}},
        {w.cmdSAVECHD,
         missing,
         {missing + "にｾｰﾌﾞします", "ファイルが作れません/SAVECHD/" + missing + "/ 2"}},
        {w.cmdSAVECHD,
         dos(other),
         {dos(other) + "にｾｰﾌﾞします", "ファイルが作れません/SAVECHD/" + dos(other) + "/ 21"}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        testing::message_boxes().clear();
        testing::click(f.button);
        answer_picker(f.name, true);
        EXPECT_EQ(testing::message_boxes(), f.messages);
        EXPECT_EQ(w.lblCHDFNAME.caption(), f.name);
        EXPECT_EQ(CHDFNAME[3], f.name);
        EXPECT_EQ(w.txtMESNAI[0].text(), "行くよ");
        EXPECT_EQ(PLNAME[3], "はな");
    }
    EXPECT_EQ(read_file(chd), before);
    EXPECT_FALSE(fs::exists(other / "none"));
}

// Loaded and saved in the editor with no edit, a file comes back byte for byte whatever bytes
// its values hold, the ten the editor's boxes show and store back included; an edit of one box
// changes that one line alone.
TEST_F(Editor, LoadAndSaveWithoutEditKeepEveryByte) {
    for (const chd_files::Values& c : chd_files::byte_values()) {
        SCOPED_TRACE(c.what);
        const std::string file = chd_files::saved_file(c.values);
        const fs::path loaded = other / "BYTES.CHD", saved = other / "SAVED.CHD";
        write_file(loaded, file);
        EditorWindow& w = open_editor(2);
        testing::click(w.cmdLOADCHD);
        answer_picker(dos(loaded), true);
        EXPECT_EQ(w.txtMESNAI[3].text(), platform::cp932_to_utf8(c.values[19]));  // PMHELLO
        testing::click(w.cmdSAVECHD);
        answer_picker(dos(saved), true);
        EXPECT_TRUE(read_file(saved) == file);

        retype(w.txtMESNAI[1], "変えた");
        testing::click(w.cmdSAVECHD);
        answer_picker(dos(saved), true);
        std::vector<std::string> edited = c.values;
        edited[5] = *platform::utf8_to_cp932("変えた");  // PMSKEEP
        EXPECT_TRUE(read_file(saved) == chd_files::saved_file(edited));
        close_form(frmMESSETUP);
    }
}

// A click on the editor while the picker is open (the player looks something up, or types a line
// on) leaves the request as it is: no answer is used up, the seat stays, and what is being typed
// is not shown over. The picker's OK afterwards still loads, saves or copies.
TEST_F(Editor, ActivationWithThePickerOpenKeepsThePick) {
    const fs::path chd = other / "Hana.CHD";
    write_file(chd, *platform::utf8_to_cp932("NAME=はな\r\nPMSUP=行くよ\r\n"));
    write_file(other / "Bell.wav", "new");
    struct Case {
        const char* mode;
        std::function<ui::Button&(EditorWindow&)> button;
        fs::path file;
        std::function<void(EditorWindow&)> check;
    };
    const Case cases[] = {
        {"LOADCHD", [](EditorWindow& w) -> ui::Button& { return w.cmdLOADCHD; }, chd,
         [&](EditorWindow& w) {
             EXPECT_EQ(testing::message_boxes(),
                       std::vector<std::string>{dos(chd) + "をﾛｰﾄﾞします"});
             EXPECT_EQ(PLNAME[2], "はな");
             EXPECT_EQ(w.txtMESNAI[0].text(), "行くよ");
         }},
        {"SAVECHD", [](EditorWindow& w) -> ui::Button& { return w.cmdSAVECHD; },
         other / "Saved.CHD",
         [&](EditorWindow&) {
             EXPECT_EQ(testing::message_boxes(),
                       std::vector<std::string>{dos(other / "Saved.CHD") + "にｾｰﾌﾞします"});
             const std::string file = platform::cp932_to_utf8(read_file(other / "Saved.CHD"));
             EXPECT_NE(file.find("\r\nNAME=名前2\r\n"), std::string::npos) << file;
         }},
        {"WAV", [](EditorWindow& w) -> ui::Button& { return w.cmdGETWAVFNAME[0]; },
         other / "Bell.wav",
         [&](EditorWindow& w) {
             EXPECT_EQ(testing::message_boxes().size(), 1u);
             EXPECT_EQ(read_file(app / "Bell.wav"), "new");
             EXPECT_EQ(WAVFNAME[2][1], "Bell.wav");
             EXPECT_EQ(w.txtWAVFNAME[0].text(), "Bell.wav");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PLNAME[2] = "名前2";  // as before the load case
        PLMES[2][1] = "台詞2-1";
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(c.button(w));
        FilePickerWindow* picker = file_picker_window();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testing::wait_active(picker->form));
        picker->txtGFFNAME.set_text("");
        testing::type(picker->txtGFFNAME, dos(c.file));
        const std::string dir_before = WAVFDIR[2];
        const std::string shown_dir = w.lblWAVFDIR.caption();

        // Over to the editor, a line typed, over to the picker and back to the editor again.
        for (int visit = 0; visit < 2; ++visit) {
            ui::native(w.form)->activateWindow();
            ASSERT_TRUE(testing::wait_active(w.form));
            testing::settle();
            if (visit == 0) retype(w.txtMESNAI[1], "打ちかけ");
            if (visit == 0) {
                ui::native(picker->form)->activateWindow();
                ASSERT_TRUE(testing::wait_active(picker->form));
            }
        }
        EXPECT_EQ(GFMODE, c.mode);
        EXPECT_EQ(GFOK, 0);
        EXPECT_EQ(NOWPL, 2);
        EXPECT_EQ(WAVFDIR[2], dir_before);
        EXPECT_EQ(w.lblWAVFDIR.caption(), shown_dir);
        EXPECT_EQ(w.txtMESNAI[1].text(), "打ちかけ");
        ASSERT_EQ(file_picker_window(), picker);
        EXPECT_EQ(picker->txtGFFNAME.text(), dos(c.file));
        EXPECT_TRUE(testing::message_boxes().empty());

        ui::native(picker->form)->activateWindow();
        ASSERT_TRUE(testing::wait_active(picker->form));
        testing::click(picker->cmdOK);
        EXPECT_FALSE(form_exists(frmGETFILENAME));
        ASSERT_TRUE(testing::wait_active(w.form));
        testing::settle();
        c.check(w);
        EXPECT_EQ(GFOK, 0);
        EXPECT_EQ(GFMODE, "");
        testing::close_all_forms();
    }
}

// A picker closed with its frame answers as its cancel button does: the editor comes back to the
// front and shows the stored data again, with nothing loaded and no message.
TEST_F(Editor, PickerClosedWithItsFrameCancels) {
    const fs::path chd = other / "Hana.CHD";
    write_file(chd, *platform::utf8_to_cp932("NAME=はな\r\n"));
    for (const bool frame : {false, true}) {
        SCOPED_TRACE(frame ? "frame" : "cancel button");
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        retype(w.txtMESNAI[0], "打ちかけ");
        testing::click(w.cmdLOADCHD);
        FilePickerWindow* picker = file_picker_window();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testing::wait_active(picker->form));
        picker->txtGFFNAME.set_text("");
        testing::type(picker->txtGFFNAME, dos(chd));
        if (frame) {
            ui::native(picker->form)->windowHandle()->close();
        } else {
            testing::click(picker->cmdCAN);
        }
        testing::settle();
        EXPECT_FALSE(form_exists(frmGETFILENAME));
        ASSERT_EQ(editor_window(), &w);
        EXPECT_TRUE(testing::wait_active(w.form));
        testing::settle();
        EXPECT_TRUE(testing::message_boxes().empty());
        EXPECT_EQ(PLNAME[2], "名前2");
        EXPECT_EQ(w.txtMESNAI[0].text(), "台詞2-1");
        EXPECT_EQ(w.lblWAVFDIR.caption(), dos(app));
        EXPECT_EQ(GFOK, 0);
        EXPECT_EQ(GFMODE, "");
        testing::close_all_forms();
    }
}

// A test button plays the name typed in its box, stored or not, joined with the editor's wave
// directory; a name that is not there is reported, since the editor warns of missing files.
TEST_F(Editor, TestButtonPlaysTheTypedName) {
    WAVFDIR[2] = dos(app);
    write_file(app / "Typed.wav", "RIFF typed");
    EditorWindow& w = open_editor(2);
    testing::message_boxes().clear();
    retype(w.txtWAVFNAME[2], "Typed.wav");
    testing::click(w.cmdWAVTEST[2]);
    EXPECT_EQ(sounds, std::vector<std::string>{(app / "Typed.wav").string()});
    EXPECT_TRUE(testing::message_boxes().empty());
    EXPECT_EQ(WAVFNAME[2][3], "W23.WAV");

    sounds.clear();
    retype(w.txtWAVFNAME[0], "Missing.wav");
    testing::click(w.cmdWAVTEST[0]);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(testing::message_boxes(),
              std::vector<std::string>{"ファイル " + dos(app) + "\\Missing.wav が存在しません"});
}

// The 28 lines our writer gives a seat whose fields are all set, as UTF-8; key -> value.
std::string chd_text(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙWIN/0.59P\r\nVER=WIN/0.59P\r\n";
    for (const auto& [key, value] : entries) text += key + "=" + value + "\r\n";
    return text;
}

// Values far longer than a text box's widget holds on its own (32,767 characters) go through
// load, an edit of another field and save whole: the saved file is the loaded one byte for
// byte but for the edited line. Both are more than a box edits: they show their start, cannot
// be edited there, and are kept whole.
TEST_F(Editor, LongValuesSurviveLoadEditAndSave) {
    std::string forty, seventy;
    while (forty.size() < 40000 * 3) forty += "加速ｶｿｸ=ab ";  // 9 characters
    forty = QString::fromStdString(forty).left(40000).toStdString();
    for (int i = 0; i < 70000 / 8; ++i) seventy += "作者のｺﾒﾝﾄ\\";  // 8 characters
    ASSERT_EQ(QString::fromStdString(forty).size(), 40000);
    ASSERT_EQ(QString::fromStdString(seventy).size(), 70000);
    std::vector<std::pair<std::string, std::string>> entries = {
        {"NAME", "はな"}, {"SNAME", "長い名前"}, {"YOURINFO", seventy}, {"WAVFINFO", "音"}};
    const char* const keys[] = {"PMSUP",     "PMSKEEP",   "PMSDOWN",  "PMBOMBA",   "PMBOMBH",
                                "PMBOMBD",   "PMSELFH",   "PMLASERS", "PMLASERSH", "PMLASERUH",
                                "PMLASERSM", "PMLASERUM", "PMKRTOP",  "PMKRMID",   "PMKRLAST",
                                "PMHELLO",   "PMTOK",     "PMTNG"};
    for (const char* k : keys) {
        const std::string key = k;
        entries.push_back({key, key == "PMSUP" ? forty : key == "PMTOK" ? seventy : key + "!"});
    }
    for (const char* k : {"WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"}) {
        entries.push_back({k, std::string(k) + ".WAV"});
    }
    const fs::path loaded = other / "LONG.CHD";
    write_file(loaded, *platform::utf8_to_cp932(chd_text(entries)));

    EditorWindow& w = open_editor(2);
    testing::click(w.cmdLOADCHD);
    answer_picker(dos(loaded), true);
    EXPECT_EQ(w.txtMESNAI[0].text(), forty);
    EXPECT_EQ(w.txtYOURINFO.text(), seventy);
    auto* shown = qobject_cast<QLineEdit*>(ui::native(w.txtYOURINFO));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QString::fromStdString(seventy).left(4096));
    EXPECT_TRUE(shown->isReadOnly());
    testing::type(w.txtYOURINFO, "typed");
    EXPECT_EQ(w.txtYOURINFO.text(), seventy);

    retype(w.txtMESNAI[1], "変えた");
    const fs::path saved = other / "SAVED.CHD";
    testing::click(w.cmdSAVECHD);
    answer_picker(dos(saved), true);

    entries[5].second = "変えた";  // PMSKEEP, after the four name and comment lines
    ASSERT_EQ(entries[5].first, "PMSKEEP");
    EXPECT_TRUE(read_file(saved) == *platform::utf8_to_cp932(chd_text(entries)));
    EXPECT_EQ(PLMES[2][1], forty);
    EXPECT_EQ(YOURINFO[2], seventy);
}

// The tooltip a widget gives when the mouse rests on it: the help event the window system sends,
// then the tooltip text the widget holds.
QString tooltip_on_hover(QWidget* w) {
    const QPoint at = w->rect().center();
    QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
    return w->toolTip();
}

// A name of 15 MB stays whole in the seat, the label that shows it and the saved file, but the
// label shows only a start of it ended by the mark that it goes on, and so does its tooltip; a
// paste of a million characters into a line box is refused whole, as one that fits is not.
TEST_F(Editor, ALongNameAndAPasteStayBounded) {
    std::string name;
    while (name.size() < 15000000) name += "速度ｱｯﾌﾟ up! ";
    const fs::path loaded = other / "LONGNAME.CHD";
    write_file(loaded, *platform::utf8_to_cp932(chd_text({{"NAME", name}})));

    EditorWindow& w = open_editor(2);
    testing::click(w.cmdLOADCHD);
    answer_picker(dos(loaded), true);
    EXPECT_TRUE(PLNAME[2] == name);
    const std::string who = "ﾌﾟﾚｰﾔｰ 2" + name + "のデータ";
    EXPECT_TRUE(w.lblWHO.caption() == who);
    auto* label = qobject_cast<QLabel*>(ui::native(w.lblWHO));
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    EXPECT_LT(shown.size(), 10000);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ﾌﾟﾚｰﾔｰ 2速度ｱｯﾌﾟ up! ")))
        << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(u'\u2026')));
    const QString tip = tooltip_on_hover(label);
    EXPECT_LT(tip.size(), 2000);
    EXPECT_TRUE(tip.contains(QStringLiteral("速度ｱｯﾌﾟ up! ")));
    EXPECT_TRUE(tip.contains(QChar(u'\u2026')));
    QToolTip::hideText();

    QLineEdit* box = qobject_cast<QLineEdit*>(ui::native(w.txtMESNAI[0]));
    ASSERT_NE(box, nullptr);
    const std::string before = w.txtMESNAI[0].text();
    QApplication::clipboard()->setText(QString::fromStdString(name).left(1000000));
    box->setFocus();
    box->end(false);
    box->paste();
    EXPECT_EQ(w.txtMESNAI[0].text(), before);
    EXPECT_EQ(box->text(), QString::fromStdString(before));
    QApplication::clipboard()->setText(QStringLiteral("ｱｯﾌﾟ"));
    box->paste();
    EXPECT_EQ(w.txtMESNAI[0].text(), before + "ｱｯﾌﾟ");

    const fs::path saved = other / "SAVED.CHD";
    testing::click(w.cmdSAVECHD);
    answer_picker(dos(saved), true);
    const std::string text = *platform::cp932_to_utf8_exact(read_file(saved));
    EXPECT_NE(text.find("\r\nNAME=" + name + "\r\nSNAME="), std::string::npos);
    EXPECT_EQ(PLMES[2][1], before + "ｱｯﾌﾟ");
}

// A typed wave name whose file part holds a slash, or is "." or "..", would make the copy's
// destination lie outside the program's directory (or be a directory): it is neither copied
// nor stored, and a message says why.
TEST_F(Editor, WaveNameThatLeavesTheProgramDirectoryIsRefused) {
    const fs::path target = root / "target";
    fs::create_directories(target);
    write_file(other / "d1" / "d2" / "x.WAV", "RIFF wrong place");
    write_file(target / "x.WAV", "RIFF target");
    write_file(other / "target" / "x.WAV", "RIFF source");
    const std::string traversal = dos(other / "d1" / "d2") + "\\../../target/x.WAV";
    const std::string names[] = {traversal, dos(other) + "\\..", dos(other) + "\\.",
                                 dos(other) + "\\sub/x.WAV"};
    for (const std::string& picked : names) {
        SCOPED_TRACE(picked);
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[0]);
        answer_picker(picked, true);
        ASSERT_EQ(testing::message_boxes().size(), 1u);
        const std::string part = FILEPART(picked);
        EXPECT_EQ(testing::message_boxes()[0],
                  "「" + part +
                      "」は「ZORVEN」ディレクトリの中のファイル名になりません\n"
                      "（「/」を含む名前や「.」「..」は使えません）\nコピーも設定もしません");
        EXPECT_EQ(WAVFNAME[2][1], "W21.WAV");
        EXPECT_EQ(w.txtWAVFNAME[0].text(), "W21.WAV");
        close_form(frmMESSETUP);
    }
    EXPECT_EQ(read_file(target / "x.WAV"), "RIFF target");
    EXPECT_EQ(fs::directory_iterator(app), fs::directory_iterator());
}

}  // namespace
}  // namespace zorven
