// SPDX-License-Identifier: MIT
// The file picker: lists at the working directory with the editor's pattern, the name box built
// from the lists, and the answer handed back to the editor unchanged.

#include "windows/file_picker.h"

#include "chardata/path_routines.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/editor.h"
#include "windows/forms.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

std::string dos(const fs::path& p) {
    return platform::from_native(p.string());
}

std::vector<std::string> listed(const ui::FileList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i));
    return names;
}

// Opens the directory list's entry for a DOS-style path as the user does: select it, Enter.
void open_dir(ui::DirList& list, const std::string& path) {
    auto* w = qobject_cast<QListWidget*>(ui::native(list));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < w->count(); ++i) {
        if (w->item(i)->data(Qt::UserRole).toString().toStdString() == path) {
            w->setCurrentRow(i);
            QTest::keyClick(w, Qt::Key_Return);
            return;
        }
    }
    ADD_FAILURE() << "no entry " << path;
}

void click_file(ui::FileList& list, const std::string& name) {
    auto* w = qobject_cast<QListWidget*>(ui::native(list));
    ASSERT_NE(w, nullptr);
    const auto found = w->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(found[0]).center());
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        testing::message_boxes().clear();
        ASSERT_TRUE(tmp.isValid());
        cwd = fs::path(tmp.path().toStdString()) / "work";
        for (const char* f : {"A.CHD", "b.chd", "C.WAV", "d.wav", "notes.txt", "sub/E.CHD"}) {
            fs::create_directories((cwd / f).parent_path());
            std::ofstream(cwd / f) << f;
        }
        fs::create_directories(cwd / "X.CHD");
        fs::create_directories(cwd / "gone");
        platform::set_current_dir(dos(cwd));
        platform::set_app_dir(dos(cwd));

        NOWPL = 2;
        WAVFINFO[2] = "そるねの声はぜんぶ自作です";
        WAVFNAME[2][3] = "DOWN.WAV";
        GFOK = 0;
        GFFNAME = "前の答え";
        // The editor, in front of which the answer is seen before it acts on it.
        open_form(frmMESSETUP);
        ASSERT_NE(editor_window(), nullptr);
        ui::Form& editor = editor_window()->form;
        ASSERT_TRUE(testing::wait_active(editor));
        testing::settle();
        editor.on_activate = [this, real = editor.on_activate] {
            answers.push_back({GFOK, GFFNAME});
            real();
        };
    }

    void TearDown() override {
        testing::close_all_forms();
        platform::set_current_dir("");
        platform::set_app_dir("");
    }

    // As the editor asks for a file.
    FilePickerWindow& open_picker(const std::string& kind, const std::string& mode,
                                  const std::string& pattern) {
        GFKIND = kind;
        GFMODE = mode;
        GFPATTERN = pattern;
        GFOK = 0;
        open_form(frmGETFILENAME);
        FilePickerWindow* w = file_picker_window();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(testing::wait_active(w->form));
        return *w;
    }

    struct Answer {
        std::int16_t ok;
        std::string name;
        bool operator==(const Answer&) const = default;
    };

    QTemporaryDir tmp;
    fs::path cwd;
    std::vector<Answer> answers;
};

// The picker opens on the working directory with only the names that match the pattern,
// whatever their letter case, the name box holding that directory and a backslash; in wave mode
// the labels show the seat's wave information and the key's current file.
TEST_F(Picker, OpensAtTheWorkingDirectoryWithThePattern) {
    struct Case {
        const char* kind;
        const char* mode;
        const char* pattern;
        std::int16_t key;
        std::vector<std::string> files;
        std::string info, wave;
    };
    const Case cases[] = {
        {"ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "LOADCHD", "*.CHD", 3, {"A.CHD", "b.chd"}, "ｲﾝﾌｫﾒｰｼｮﾝ", ""},
        {"ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "SAVECHD", "*.CHD", 3, {"A.CHD", "b.chd"}, "ｲﾝﾌｫﾒｰｼｮﾝ", ""},
        {"音声?ﾃﾞｰﾀ(*.WAV)", "WAV", "*.WAV", 3, {"C.WAV", "d.wav"}, WAVFINFO[2], "DOWN.WAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WAVFKIDX = c.key;
        FilePickerWindow& w = open_picker(c.kind, c.mode, c.pattern);
        EXPECT_EQ(w.Drive1.drive(), "C:");
        EXPECT_EQ(w.Dir1.path(), dos(cwd));
        EXPECT_EQ(w.File1.path(), dos(cwd));
        EXPECT_EQ(listed(w.File1), c.files);
        EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd) + "\\");
        EXPECT_EQ(w.lblFILEKIND.caption(), c.kind);
        EXPECT_EQ(w.lblGFINFO.caption(), c.info);
        EXPECT_EQ(w.lblWAVFNAME.caption(), c.wave);
        close_form(frmGETFILENAME);
    }
}

// Every list change rebuilds the name box: a clicked file gives its full name, an opened
// directory that directory and a backslash, the root of the drive C:\ with no doubled
// backslash; a directory that can no longer be read keeps the previous one.
TEST_F(Picker, NameBoxFollowsTheLists) {
    FilePickerWindow& w = open_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "LOADCHD", "*.CHD");
    click_file(w.File1, "b.chd");
    EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd / "b.chd"));

    open_dir(w.Dir1, dos(cwd / "sub"));
    EXPECT_EQ(w.File1.path(), dos(cwd / "sub"));
    EXPECT_EQ(listed(w.File1), std::vector<std::string>{"E.CHD"});
    EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd / "sub") + "\\");
    click_file(w.File1, "E.CHD");
    EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd / "sub" / "E.CHD"));

    open_dir(w.Dir1, dos(cwd));
    fs::remove(cwd / "gone");
    testing::type(w.txtGFFNAME, "typed");
    open_dir(w.Dir1, dos(cwd / "gone"));
    EXPECT_EQ(w.Dir1.path(), dos(cwd));
    EXPECT_EQ(w.File1.path(), dos(cwd));
    EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd) + "\\typed");

    open_dir(w.Dir1, "C:\\");
    EXPECT_EQ(w.File1.path(), "C:\\");
    EXPECT_EQ(w.txtGFFNAME.text(), "C:\\");
    EXPECT_TRUE(form_exists(frmGETFILENAME));
    EXPECT_TRUE(testing::message_boxes().empty());
}

// OK hands back the name box exactly as typed, whether or not such a file exists; cancel hands
// back no name. Either way the editor comes to the front, sees the answer, and the picker is
// gone.
TEST_F(Picker, AnswersTheEditor) {
    struct Case {
        bool ok;
        Answer seen;
    };
    const std::string typed = "C:\\存在しない\\新しい ファイル.CHD ";
    const Case cases[] = {{true, {1, typed}}, {false, {0, "前の答え"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        answers.clear();
        GFFNAME = "前の答え";
        FilePickerWindow& w = open_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "", "*.CHD");
        w.txtGFFNAME.set_text("");
        testing::type(w.txtGFFNAME, typed);
        testing::click(c.ok ? w.cmdOK : w.cmdCAN);
        EXPECT_FALSE(form_exists(frmGETFILENAME));
        ASSERT_TRUE(testing::wait_active(editor_window()->form));
        testing::settle();
        EXPECT_EQ(answers, std::vector<Answer>{c.seen});
        EXPECT_EQ(GFFNAME, c.seen.name);
    }
}

// Names stored in Shift-JIS bytes (as old archives unpack) are listed decoded, directories too,
// and the name the picker hands back finds the file; a name that is neither UTF-8 nor CP932 is
// not listed.
TEST_F(Picker, ListsShiftJisNamesDecoded) {
    const std::string pack = "\x83\x70\x83\x62\x83\x4E";  // パック
    fs::create_directories(cwd / pack);
    std::ofstream(cwd / pack / "\x82\xBB\x82\xE9\x82\xCB.WAV") << "RIFF";  // そるね.WAV
    std::ofstream(cwd / "\x82\xA0.WAV") << "RIFF";                         // あ.WAV
    std::ofstream(cwd / "\x85\x40.WAV") << "RIFF";                         // no CP932
    FilePickerWindow& w = open_picker("音声?ﾃﾞｰﾀ(*.WAV)", "WAV", "*.WAV");
    EXPECT_EQ(listed(w.File1), (std::vector<std::string>{"C.WAV", "d.wav", "あ.WAV"}));

    open_dir(w.Dir1, dos(cwd) + "\\パック");
    EXPECT_EQ(w.Dir1.path(), dos(cwd) + "\\パック");
    EXPECT_EQ(listed(w.File1), std::vector<std::string>{"そるね.WAV"});
    click_file(w.File1, "そるね.WAV");
    EXPECT_EQ(w.txtGFFNAME.text(), dos(cwd) + "\\パック\\そるね.WAV");
    testing::click(w.cmdOK);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), (Answer{1, dos(cwd) + "\\パック\\そるね.WAV"}));
    EXPECT_EQ(FEXIST(answers.back().name), 1);
}

// The picker started from a working directory whose name is stored in Shift-JIS bytes (as an
// old archive unpacks) shows that directory decoded in its lists and name box, lists its files,
// and hands back a name that finds the file.
TEST_F(Picker, StartsInAShiftJisNamedWorkingDirectory) {
    const fs::path pack = cwd / "\x83\x70\x83\x62\x83\x4E";  // パック
    fs::create_directories(pack);
    std::ofstream(pack / "\x82\xBB\x82\xE9\x82\xCB.WAV") << "RIFF";  // そるね.WAV
    const fs::path before = fs::current_path();
    fs::current_path(pack);
    platform::set_current_dir("");
    const std::string shown = dos(cwd) + "\\パック";
    FilePickerWindow& w = open_picker("音声?ﾃﾞｰﾀ(*.WAV)", "WAV", "*.WAV");
    EXPECT_EQ(w.Dir1.path(), shown);
    EXPECT_EQ(w.File1.path(), shown);
    EXPECT_EQ(w.txtGFFNAME.text(), shown + "\\");
    EXPECT_EQ(listed(w.File1), std::vector<std::string>{"そるね.WAV"});
    click_file(w.File1, "そるね.WAV");
    testing::click(w.cmdOK);
    fs::current_path(before);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), (Answer{1, shown + "\\そるね.WAV"}));
    EXPECT_EQ(FEXIST(answers.back().name), 1);
}

// The directory list marks the directory the file list shows (its entry is the current and
// selected one) when the picker opens, after each directory opened, on the drive's root, and when
// a directory that cannot be read leaves the previous one.
TEST_F(Picker, DirectoryListMarksTheCurrentDirectory) {
    FilePickerWindow& w = open_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "LOADCHD", "*.CHD");
    auto* dirs = qobject_cast<QListWidget*>(ui::native(w.Dir1));
    ASSERT_NE(dirs, nullptr);
    const auto marked = [dirs]() -> std::string {
        const QListWidgetItem* item = dirs->currentItem();
        if (item == nullptr || !item->isSelected()) return "(none)";
        return item->data(Qt::UserRole).toString().toStdString();
    };
    EXPECT_EQ(marked(), dos(cwd));
    open_dir(w.Dir1, dos(cwd / "sub"));
    EXPECT_EQ(marked(), dos(cwd / "sub"));
    open_dir(w.Dir1, dos(cwd));
    EXPECT_EQ(marked(), dos(cwd));
    fs::remove(cwd / "gone");
    open_dir(w.Dir1, dos(cwd / "gone"));
    EXPECT_EQ(marked(), dos(cwd));
    EXPECT_TRUE(dirs->findItems("gone", Qt::MatchEndsWith).isEmpty());
    open_dir(w.Dir1, "C:\\");
    EXPECT_EQ(marked(), "C:\\");
    EXPECT_EQ(dirs->currentRow(), 0);
}

// Off Windows a native name may hold a backslash, which the program's paths would read as a
// separator and so name another file ("a\b.CHD" would open a/b.CHD): such files and
// directories are not offered in a picked directory, the rest are.
TEST_F(Picker, OffersNoNameThePathsCannotName) {
    const fs::path pick = cwd / "pick";
    for (const char* f : {"a\\b.CHD", "a/b.CHD", "ok.CHD", "x\\y/Z.CHD"}) {
        fs::create_directories((pick / f).parent_path());
        std::ofstream(pick / f) << f;
    }
    FilePickerWindow& w = open_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "LOADCHD", "*.CHD");
    open_dir(w.Dir1, dos(pick));
    ASSERT_EQ(w.File1.path(), dos(pick));
    EXPECT_EQ(listed(w.File1), std::vector<std::string>{"ok.CHD"});
    auto* dirs = qobject_cast<QListWidget*>(ui::native(w.Dir1));
    ASSERT_NE(dirs, nullptr);
    std::vector<std::string> below;
    for (int i = 0; i < dirs->count(); ++i) {
        const std::string full = dirs->item(i)->data(Qt::UserRole).toString().toStdString();
        if (full.size() > dos(pick).size() && full.rfind(dos(pick), 0) == 0) below.push_back(full);
    }
    EXPECT_EQ(below, std::vector<std::string>{dos(pick / "a")});
}

}  // namespace
}  // namespace zorven
