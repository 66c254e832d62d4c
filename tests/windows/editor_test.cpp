// The character editor: seat NOWPL's data shown in the boxes and stored back, loading and saving
// a character data file and picking wave files through the file picker (copied into the
// program's directory when they lie elsewhere), the test buttons, and the way back.

#include "windows/editor.h"

#include "chardata/chardata.h"
#include "chardata/path_routines.h"
#include "engine/game_state.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "tests/windows/gui_support.h"
#include "windows/file_picker.h"
#include "windows/forms.h"

#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>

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

// An edit typed into a line box is stored by a save (and written to the file), by a wave pick
// and by the return button, but not by a load: load and cancel shows the stored line again, and
// the program's directory, set by the first activation, as the editor's wave directory.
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
        WAVFDIR[2] = "C:\\SOUNDS2";
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        retype(w.txtMESNAI[0], "打った台詞");
        c.act(w);
        EXPECT_EQ(PLMES[2][1], c.stored ? "打った台詞" : "古い台詞");
        if (EditorWindow* still = editor_window()) {
            EXPECT_EQ(still->txtMESNAI[0].text(), PLMES[2][1]);
            EXPECT_EQ(still->lblWAVFDIR.caption(), c.wave_dir);
        }
        testing::close_all_forms();
    }
    // The save wrote the typed line into the file, after its own notice.
    const std::string file = platform::cp932_to_utf8(read_file(other / "新しい.CHD"));
    EXPECT_NE(file.find("\r\nPMSUP=打った台詞\r\n"), std::string::npos) << file;
    EXPECT_EQ(CHDFNAME[2], saved);
}

// A wave file picked from the program's own directory is taken as it is; one from any other
// directory (also one that differs only in letter case, which is another directory here) is
// announced in the seven-line message, with both directories upper-cased, and copied with its
// real name over a file of that name. A name that is no wave file is never copied over the
// program's files. Either way the key names the bare file in the program's directory.
TEST_F(Editor, PickedWaveEndsUpInTheProgramDirectory) {
    const fs::path same_but_case = root / "Prog";
    struct Case {
        fs::path dir;
        std::string name;
        bool copied;
    };
    const Case cases[] = {{app, "Bell.wav", false},
                          {other, "Bell.wav", true},
                          {same_but_case, "Bell.wav", true},
                          {other, "zorven", false},
                          {other, "Bell.wav.CHD", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.dir / c.name).string());
        write_file(app / c.name, "old");
        write_file(c.dir / c.name, c.dir == app ? "old" : "new");
        EditorWindow& w = open_editor(2);
        testing::message_boxes().clear();
        testing::click(w.cmdGETWAVFNAME[2]);
        answer_picker(dos(c.dir / c.name), true);

        if (c.copied) {
            const std::string src = upper(dos(c.dir));
            const std::string prog = upper(dos(app));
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
        EXPECT_EQ(read_file(app / c.name), c.copied ? "new" : "old");
        EXPECT_EQ(WAVFNAME[2][3], c.name);
        EXPECT_EQ(WAVFDIR[2], dos(app));
        EXPECT_EQ(w.txtWAVFNAME[2].text(), c.name);
        EXPECT_EQ(w.lblWAVFDIR.caption(), dos(app));
        close_form(frmMESSETUP);
    }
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
