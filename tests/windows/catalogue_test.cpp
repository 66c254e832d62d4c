// SPDX-License-Identifier: MIT
// Every window as the form catalogue lays it out: caption, position and size, and every control
// with its kind, initial text, geometry and state, as the window is created (before any load
// handler replaces a text).

#include "platform/ui/ui.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/editor.h"
#include "windows/file_picker.h"
#include "windows/game_main.h"
#include "windows/graph.h"
#include "windows/help.h"
#include "windows/replay.h"
#include "windows/score.h"
#include "windows/settings.h"
#include "windows/stop_game.h"
#include "windows/title.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

// The kinds of control the catalogue names.
enum class K { Label, Button, TextBox, ComboBox, Shape, Line, DriveList, DirList, FileList };

// The reference is turned into a pointer before the cast so that a mismatch gives nullptr, and
// thus false, where a cast to a reference type would throw std::bad_cast. A class derived from the
// wanted one passes too, since dynamic_cast accepts any object that has the wanted class as a
// public base.
bool is_kind(ui::Control& c, K kind) {
    switch (kind) {
        case K::Label:
            return dynamic_cast<ui::Label*>(&c) != nullptr;
        case K::Button:
            return dynamic_cast<ui::Button*>(&c) != nullptr;
        case K::TextBox:
            return dynamic_cast<ui::TextBox*>(&c) != nullptr;
        case K::ComboBox:
            return dynamic_cast<ui::ComboBox*>(&c) != nullptr;
        case K::Shape:
            return dynamic_cast<ui::Shape*>(&c) != nullptr;
        case K::Line:
            return dynamic_cast<ui::Line*>(&c) != nullptr;
        case K::DriveList:
            return dynamic_cast<ui::DriveList*>(&c) != nullptr;
        case K::DirList:
            return dynamic_cast<ui::DirList*>(&c) != nullptr;
        case K::FileList:
            return dynamic_cast<ui::FileList*>(&c) != nullptr;
    }
    // Reached only when kind holds a value outside the enumerators. The switch has no default, so
    // a compiler that warns about unhandled enumerators can point here when K gains a member;
    // without a case of its own, the new kind would end up here and fail each row that uses it.
    return false;
}

// One expected control of a window of type W. The tables fill it by position with braces, so the
// order of the fields is part of the format: moving or inserting a field changes the meaning of
// every row below.
template <typename W>
struct Row {
    // Used only in the failure messages, to tell which row failed. It is plain text beside the
    // accessor and is not checked against it, so the two have to be kept in step by hand.
    const char* name;
    // Fetches the control from a living window, so a table can be written before any window
    // exists. A plain function pointer is enough because the lambdas made by C capture nothing;
    // one that captured something would not convert.
    ui::Control& (*get)(W&);
    K kind;
    // Compared with what shown_text returns. It is empty for a control that shows nothing, and
    // also for the kinds of widget that shown_text does not read.
    const char* text;
    // Left, top, width and height relative to the window, in fifteenths of a pixel. A label of
    // {600, 600, 6375, 495} is therefore expected at pixel 40, 40 with a size of 425 x 33.
    ui::Rect rect;
    // The state once the window is on screen. A control expected to be hidden still has its text,
    // place and size checked.
    bool visible;
    bool enabled;
};

// The auto parameter takes its type from the Row<W> being filled, so the same macro serves each
// window's table. The argument is pasted in after "w.", which lets it be an array element such as
// lblPLHM[0] as well as a plain member. The explicit return type hands the control back as its
// base class by reference, so nothing is copied.
#define C(member) [](auto& w) -> ui::Control& { return w.member; }

// What the control shows, read from the widget itself.
std::string shown_text(QWidget* w) {
    // qobject_cast gives nullptr for a widget of another class, so the casts work as a chain in
    // which the first match decides. toStdString yields UTF-8, which is what the Japanese literals
    // in the tables are compared with.
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    // Only an editable combo box counts as showing text here. One that merely offers a choice
    // falls through to the empty string, whatever entry is selected.
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        return c->currentText().toStdString();
    }
    // Widgets of any other class, and combo boxes that are not editable, give an empty string.
    // Their rows must have "" as the text, and a change in what they display goes unnoticed here.
    return {};
}

// Creates the window, shows it, and checks the window and each of its controls.
template <typename W>
void expect_catalogue(const std::string& caption, ui::Rect outer, QSize client,
                      const std::vector<Row<W>>& rows) {
    // Each call builds a window of its own, which is destroyed when the function returns,
    // including an early return from one of the ASSERT lines. No table sees controls that an
    // earlier one has touched.
    W w;
    // Showing comes before all the checks because they depend on it: a widget that has not been
    // shown may have no windowHandle yet, and isVisible is false for every child of a hidden
    // window.
    w.form.show_and_raise();
    // A failed ASSERT leaves this function at once, which is why it returns void. Going on without
    // an active window would only add misleading failures about position and size.
    ASSERT_TRUE(testing::wait_active(w.form));
    QWidget* top = ui::native(w.form);
    // The title is read from the QWindow beneath the widget, so this checks the caption that was
    // passed on to the window system's side and not just the one stored in the widget.
    EXPECT_EQ(top->windowHandle()->title().toStdString(), caption);
    // Catalogue units become pixels by dividing by 15. The title window's {1110, 2010} is pixel
    // 74, 134, and the settings window's left of -60 is -4, just off the screen's left edge.
    EXPECT_EQ(top->pos(), QPoint(outer.left / 15, outer.top / 15)) << caption;
    // QWidget::size leaves out the window frame, so it is compared with client, which is already
    // in pixels. In the tables client is the outer size less 8 x 26 pixels, or larger where a
    // control reaches further. For the title window 7965 / 15 - 8 = 523 fits, but 3000 / 15 - 26 =
    // 174 is less than the buttons' lower edge, (2160 + 615) / 15 = 185, so 185 is expected.
    EXPECT_EQ(top->size(), client) << caption;
    // The form reports its position in catalogue units, so these two lines compare without the
    // division and would catch a form whose own record differs from where its widget stands.
    EXPECT_EQ(w.form.outer().left, outer.left);
    EXPECT_EQ(w.form.outer().top, outer.top);
    // Gathers the widget behind each row for the reverse check at the end. Being a set, it hides a
    // control listed twice, so a repeated row is not reported.
    QSet<QWidget*> listed;
    for (const Row<W>& r : rows) {
        QWidget* c = ui::native(r.get(w));
        // An ASSERT because the lines below dereference c; a null here would crash the test
        // program instead of failing one test.
        ASSERT_NE(c, nullptr) << r.name;
        listed.insert(c);
        EXPECT_TRUE(is_kind(r.get(w), r.kind)) << r.name << " is of another kind";
        // Being a direct child matters twice: geometry is relative to the parent, so the next
        // check would otherwise measure from the wrong origin, and the closing loop looks at
        // direct children only.
        EXPECT_EQ(c->parentWidget(), top) << r.name;
        EXPECT_EQ(c->geometry(),
                  QRect(r.rect.left / 15, r.rect.top / 15, r.rect.width / 15, r.rect.height / 15))
            << r.name;
        // The left side is a std::string, so the characters are compared and not the addresses of
        // two pointers.
        EXPECT_EQ(shown_text(c), r.text) << r.name;
        // isVisible and isEnabled also take the parents into account. The window itself must be
        // shown and enabled for a row with true, true to pass.
        EXPECT_EQ(c->isVisible(), r.visible) << r.name;
        EXPECT_EQ(c->isEnabled(), r.enabled) << r.name;
        // Nothing is clipped by the window's edges.
        EXPECT_TRUE(QRect(QPoint(0, 0), top->size()).contains(c->geometry())) << r.name;
    }
    // Every control of the window is in the table.
    for (QWidget* c : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The reverse of the loop above: a control added to a window without a row fails here.
        // Only direct children are looked at, so the inner parts of a compound widget, such as the
        // edit field of a combo box, need no row. The message gives pixels; multiply them by 15 to
        // write the missing row.
        EXPECT_TRUE(listed.contains(c))
            << caption << ": a control not in the table: " << c->metaObject()->className() << " at "
            << c->x() << "," << c->y() << " " << c->width() << "x" << c->height() << " showing \""
            << shown_text(c) << "\"";
    }
}

// frmTITLE.
TEST(Catalogue, frmTITLE) {
    // The two labels are expected with their placeholder texts, not with anything filled in later.
    expect_catalogue<TitleWindow>(
        "ZORVEN for WINDOWS", {1110, 2010, 7965, 3000}, QSize(523, 185),
        {
            {"lblLINE1", C(lblLINE1), K::Label, "Label1", {600, 600, 6375, 495}, true, true},
            {"lblLINE2", C(lblLINE2), K::Label, "Label2", {600, 1200, 6495, 495}, true, true},
            {"CALLHELP",
             C(CALLHELP),
             K::Button,
             "このﾊﾞｰｼﾞｮﾝの制限",
             {840, 2160, 2055, 615},
             true,
             true},
            {"cmdCSSETUP",
             C(cmdCSSETUP),
             K::Button,
             "ゲームへ",
             {4560, 2160, 2775, 615},
             true,
             true},
        });
}

// frmCSSETUP.
TEST(Catalogue, frmCSSETUP) {
    // The numbering of the control arrays differs. The player at height 1080 has lblPLNAME(1) and
    // txtPLNAME(1) but cmbPLCOM(0), and the next two follow the same shift. The client size comes
    // from the two rules: Line4 ends at (5520 + 3975) / 15 = 633 and Line1 at (120 + 3975) / 15 =
    // 273.
    expect_catalogue<SettingsWindow>(
        "「ZORVEN for WINDOWS」 ゲーム設定", {-60, 705, 9540, 4200}, QSize(633, 273),
        {
            {"Shape1", C(Shape1), K::Shape, "", {120, 120, 2055, 495}, true, true},
            {"lblPLHM(0)",
             C(lblPLHM[0]),
             K::Label,
             "プレーヤー人数",
             {2280, 120, 1935, 615},
             true,
             true},
            {"txtMAXMEM", C(txtMAXMEM), K::TextBox, "3", {4320, 120, 735, 405}, true, true},
            {"Shape2", C(Shape2), K::Shape, "", {5640, 120, 1695, 495}, true, true},
            {"lblPLSETUP",
             C(lblPLSETUP),
             K::Label,
             "プレーヤー設定",
             {240, 240, 1815, 255},
             true,
             true},
            {"lblCSSETUP(0)",
             C(lblCSSETUP[0]),
             K::Label,
             "コース設定",
             {5760, 240, 1335, 255},
             true,
             true},
            {"lblPLHM(1)", C(lblPLHM[1]), K::Label, "(1-3)", {2400, 360, 735, 375}, true, true},
            {"lblPLNAME(0)",
             C(lblPLNAME[0]),
             K::Label,
             "ﾌﾟﾚｰﾔｰ COM/MAN 名前(全体)=(全角12文字)",
             {360, 720, 4695, 255},
             true,
             true},
            {"lblCSSETUP(1)",
             C(lblCSSETUP[1]),
             K::Label,
             "コース選択 (選択後,中をｸﾘｯｸ)",
             {5640, 960, 3855, 255},
             true,
             true},
            {"lblPLNAME(1)", C(lblPLNAME[1]), K::Label, "1", {240, 1080, 135, 255}, true, true},
            {"cmbPLCOM(0)",
             C(cmbPLCOM[0]),
             K::ComboBox,
             "Combo1",
             {480, 1080, 1215, 390},
             true,
             true},
            {"txtPLNAME(1)",
             C(txtPLNAME[1]),
             K::TextBox,
             "あなたにらぶらぶ",
             {2280, 1080, 2775, 405},
             true,
             true},
            {"cmbCSSETUP",
             C(cmbCSSETUP),
             K::ComboBox,
             "cmbCSSETUP",
             {5880, 1200, 2895, 390},
             true,
             true},
            {"txtGOALP", C(txtGOALP), K::TextBox, "500", {7440, 1680, 975, 405}, true, true},
            {"lblGOALP", C(lblGOALP), K::Label, "ゴール位置", {5760, 1800, 1575, 255}, true, true},
            {"lblPLNAME(2)", C(lblPLNAME[2]), K::Label, "2", {240, 2040, 255, 255}, true, true},
            {"cmbPLCOM(1)",
             C(cmbPLCOM[1]),
             K::ComboBox,
             "Combo1",
             {480, 2040, 1215, 390},
             true,
             true},
            {"txtPLNAME(2)",
             C(txtPLNAME[2]),
             K::TextBox,
             "ニューハーフそるねちゃん",
             {2280, 2040, 2775, 405},
             true,
             true},
            {"txtMAXTURN", C(txtMAXTURN), K::TextBox, "25", {7440, 2160, 975, 405}, true, true},
            {"lblMAXTURN",
             C(lblMAXTURN),
             K::Label,
             "最終ターン",
             {5760, 2280, 1575, 255},
             true,
             true},
            {"cmdMESSETUP(1)",
             C(cmdMESSETUP[1]),
             K::Button,
             "メッセージ設定画面へ",
             {2400, 2520, 2655, 375},
             true,
             true},
            {"lblPLNAME(3)", C(lblPLNAME[3]), K::Label, "3", {240, 3000, 255, 255}, true, true},
            {"cmbPLCOM(2)",
             C(cmbPLCOM[2]),
             K::ComboBox,
             "Combo1",
             {480, 3000, 1215, 390},
             true,
             true},
            {"txtPLNAME(3)",
             C(txtPLNAME[3]),
             K::TextBox,
             "ゆり少女ゆりえちゃん",
             {2280, 3000, 2775, 405},
             true,
             true},
            {"cmdGAMESTART",
             C(cmdGAMESTART),
             K::Button,
             "確定してｹﾞｰﾑへ",
             {5880, 3240, 3495, 615},
             true,
             true},
            {"cmdMESSETUP(2)",
             C(cmdMESSETUP[2]),
             K::Button,
             "メッセージ設定画面へ",
             {2400, 3480, 2655, 375},
             true,
             true},
            {"Line1", C(Line1), K::Line, "", {5520, 120, 15, 3975}, true, true},
            {"Line4", C(Line4), K::Line, "", {5520, 2880, 3975, 15}, true, true},
        });
}

// frmMESSETUP.
TEST(Catalogue, frmMESSETUP) {
    // In the four message groups, text, file name and both buttons share one index, while lblMESKM
    // does not: 0 to 2 head the first three groups, 3 to 5 are their file labels, and the fourth
    // group uses 7 as heading and 6 as file label. lblWAVFDIR is the one row expected to be
    // hidden. The lowest edge is txtWAVFNAME(2), (4920 + 405) / 15 = 355.
    expect_catalogue<EditorWindow>(
        "メッセージセットアップ画面", {105, 420, 9450, 5400}, QSize(625, 355),
        {
            {"lblWHO", C(lblWHO), K::Label, "Label1", {360, 240, 3975, 375}, true, true},
            {"cmdLOADCHD",
             C(cmdLOADCHD),
             K::Button,
             "ｷｬﾗｸﾀ ﾃﾞｰﾀﾌｧｲﾙ ﾛｰﾄﾞ",
             {6720, 240, 2655, 615},
             true,
             true},
            {"cmdSAVECHD",
             C(cmdSAVECHD),
             K::Button,
             "ｷｬﾗﾌｧｲﾙ ｾｰﾌﾞ",
             {7320, 840, 2055, 495},
             true,
             true},
            {"lblSCHDFNAME",
             C(lblSCHDFNAME),
             K::Label,
             "ｷｬﾗｸﾀｰﾃﾞｰﾀ の ﾌｧｲﾙ名:",
             {360, 960, 2055, 255},
             true,
             true},
            {"lblCHDFNAME",
             C(lblCHDFNAME),
             K::Label,
             "lblCHDFNAME",
             {2520, 960, 4575, 255},
             true,
             true},
            {"lblSWAVFDIR",
             C(lblSWAVFDIR),
             K::Label,
             ".WAVﾌｧｲﾙのディレクトリ",
             {360, 1320, 2055, 255},
             true,
             true},
            {"lblWAVFDIR",
             C(lblWAVFDIR),
             K::Label,
             "lblWAVFDIR",
             {2520, 1320, 3615, 255},
             false,
             true},
            {"Label1",
             C(Label1),
             K::Label,
             "データ作者からのコメント",
             {240, 1560, 1575, 495},
             true,
             true},
            {"txtYOURINFO",
             C(txtYOURINFO),
             K::TextBox,
             "txtYOURINFO",
             {1920, 1560, 7455, 405},
             true,
             true},
            {"txtWAVFINFO",
             C(txtWAVFINFO),
             K::TextBox,
             "Text2",
             {1920, 2040, 7455, 405},
             true,
             true},
            {"Label3", C(Label3), K::Label, ".WAVﾌｧｲﾙ情報", {240, 2160, 1695, 255}, true, true},
            {"lblMESKM(0)", C(lblMESKM[0]), K::Label, "加速", {360, 2760, 855, 375}, true, true},
            {"txtMESNAI(0)",
             C(txtMESNAI[0]),
             K::TextBox,
             "内容",
             {1680, 2760, 5055, 405},
             true,
             true},
            {"lblMESKM(7)",
             C(lblMESKM[7]),
             K::Label,
             "あいさつ",
             {6960, 2760, 1215, 255},
             true,
             true},
            {"txtMESNAI(3)",
             C(txtMESNAI[3]),
             K::TextBox,
             "内容",
             {7200, 3000, 2055, 405},
             true,
             true},
            {"txtWAVFNAME(0)",
             C(txtWAVFNAME[0]),
             K::TextBox,
             ".WAV",
             {1800, 3120, 1815, 405},
             true,
             true},
            {"cmdGETWAVFNAME(0)",
             C(cmdGETWAVFNAME[0]),
             K::Button,
             "設定/ｺﾋﾟｰ",
             {3840, 3120, 1575, 375},
             true,
             true},
            {"cmdWAVTEST(0)",
             C(cmdWAVTEST[0]),
             K::Button,
             "テスト",
             {5640, 3120, 735, 375},
             true,
             true},
            {"lblMESKM(3)",
             C(lblMESKM[3]),
             K::Label,
             ".WAVファイル",
             {240, 3240, 1575, 375},
             true,
             true},
            {"lblMESKM(6)",
             C(lblMESKM[6]),
             K::Label,
             ".WAVファイル",
             {7320, 3480, 1215, 255},
             true,
             true},
            {"lblMESKM(1)",
             C(lblMESKM[1]),
             K::Label,
             "速度キープ",
             {240, 3600, 1335, 255},
             true,
             true},
            {"txtMESNAI(1)",
             C(txtMESNAI[1]),
             K::TextBox,
             "内容",
             {1680, 3600, 5055, 405},
             true,
             true},
            {"txtWAVFNAME(3)",
             C(txtWAVFNAME[3]),
             K::TextBox,
             ".WAV",
             {7320, 3720, 2055, 405},
             true,
             true},
            {"lblMESKM(4)",
             C(lblMESKM[4]),
             K::Label,
             ".WAVファイル",
             {240, 3960, 1575, 375},
             true,
             true},
            {"txtWAVFNAME(1)",
             C(txtWAVFNAME[1]),
             K::TextBox,
             ".WAV",
             {1800, 3960, 1815, 405},
             true,
             true},
            {"cmdGETWAVFNAME(1)",
             C(cmdGETWAVFNAME[1]),
             K::Button,
             "設定/ｺﾋﾟｰ",
             {3840, 3960, 1575, 375},
             true,
             true},
            {"cmdWAVTEST(1)",
             C(cmdWAVTEST[1]),
             K::Button,
             "テスト",
             {5640, 3960, 735, 375},
             true,
             true},
            {"cmdGETWAVFNAME(3)",
             C(cmdGETWAVFNAME[3]),
             K::Button,
             "設定/ｺﾋﾟｰ",
             {7320, 4080, 1215, 375},
             true,
             true},
            {"cmdWAVTEST(3)",
             C(cmdWAVTEST[3]),
             K::Button,
             "テスト",
             {8640, 4080, 735, 375},
             true,
             true},
            {"lblMESKM(2)", C(lblMESKM[2]), K::Label, "減速", {240, 4560, 1335, 495}, true, true},
            {"txtMESNAI(2)",
             C(txtMESNAI[2]),
             K::TextBox,
             "内容",
             {1680, 4560, 5055, 405},
             true,
             true},
            {"cmdRET", C(cmdRET), K::Button, "ｹﾞｰﾑ設定画面へ", {6840, 4680, 2535, 615}, true, true},
            {"lblMESKM(5)",
             C(lblMESKM[5]),
             K::Label,
             ".WAVファイル",
             {240, 4920, 1575, 375},
             true,
             true},
            {"txtWAVFNAME(2)",
             C(txtWAVFNAME[2]),
             K::TextBox,
             ".WAV",
             {1800, 4920, 1815, 405},
             true,
             true},
            {"cmdGETWAVFNAME(2)",
             C(cmdGETWAVFNAME[2]),
             K::Button,
             "設定/ｺﾋﾟｰ",
             {3840, 4920, 1575, 375},
             true,
             true},
            {"cmdWAVTEST(2)",
             C(cmdWAVTEST[2]),
             K::Button,
             "テスト",
             {5640, 4920, 735, 375},
             true,
             true},
        });
}

// frmGETFILENAME.
TEST(Catalogue, frmGETFILENAME) {
    // The rows of File1, Dir1 and Drive1 expect an empty text, so the files and folders of the
    // machine running the test do not enter the comparison. The height of 209 is the lower edge of
    // the bottom labels, (2880 + 255) / 15.
    expect_catalogue<FilePickerWindow>(
        "ファイル名取得", {135, 870, 9300, 3270}, QSize(612, 209),
        {
            {"lblFILENAME",
             C(lblFILENAME),
             K::Label,
             "ファイル名",
             {240, 120, 1095, 255},
             true,
             true},
            {"lblGFINFO", C(lblGFINFO), K::Label, "ｲﾝﾌｫﾒｰｼｮﾝ", {3840, 120, 3525, 615}, true, true},
            {"cmdOK", C(cmdOK), K::Button, "OK", {7440, 240, 1215, 615}, true, true},
            {"txtGFFNAME",
             C(txtGFFNAME),
             K::TextBox,
             "txtTMPFILENAME",
             {240, 360, 3495, 405},
             true,
             true},
            {"File1", C(File1), K::FileList, "", {240, 840, 3495, 1650}, true, true},
            {"lblWAVFNAME", C(lblWAVFNAME), K::Label, "", {3840, 840, 3495, 255}, true, true},
            {"cmdCAN", C(cmdCAN), K::Button, "ｷｬﾝｾﾙ", {7440, 960, 1215, 615}, true, true},
            {"Dir1", C(Dir1), K::DirList, "", {3840, 1200, 3495, 930}, true, true},
            {"Drive1", C(Drive1), K::DriveList, "", {3840, 2400, 3495, 330}, true, true},
            {"Label1", C(Label1), K::Label, "ﾌｧｲﾙの種類", {240, 2880, 1455, 255}, true, true},
            {"lblFILEKIND", C(lblFILEKIND), K::Label, "...", {1800, 2880, 1815, 255}, true, true},
        });
}

// frmGAMEMAIN.
TEST(Catalogue, frmGAMEMAIN) {
    // The card labels count from 1 and form two rows of four, 1680 units (112 pixels) apart across
    // and 480 (32 pixels) down. Shape1 reaches (240 + 7575) / 15 = 521 pixels, more than the 520
    // of the whole outer width, so the client area has to grow to hold it.
    expect_catalogue<GameMainWindow>(
        "ZORVEN for WINDOWS 0.59P", {150, 3690, 7800, 2190}, QSize(521, 146),
        {
            {"lblTPL", C(lblTPL), K::Label, "", {240, 120, 4455, 495}, true, true},
            {"HELP", C(HELP), K::Button, "ヘルプ", {4800, 120, 1095, 375}, true, true},
            {"cmdDISPSC", C(cmdDISPSC), K::Button, "得点表示", {6000, 120, 1575, 375}, true, true},
            {"Shape1", C(Shape1), K::Shape, "", {240, 720, 7575, 1095}, true, true},
            {"lblCARD(1)", C(lblCARD[1]), K::Label, "", {360, 840, 1575, 375}, true, true},
            {"lblCARD(2)", C(lblCARD[2]), K::Label, "", {2040, 840, 1575, 375}, true, true},
            {"lblCARD(3)", C(lblCARD[3]), K::Label, "", {3720, 840, 1575, 375}, true, true},
            {"lblCARD(4)", C(lblCARD[4]), K::Label, "", {5400, 840, 1575, 375}, true, true},
            {"lblCARD(5)", C(lblCARD[5]), K::Label, "", {360, 1320, 1575, 375}, true, true},
            {"lblCARD(6)", C(lblCARD[6]), K::Label, "", {2040, 1320, 1575, 375}, true, true},
            {"lblCARD(7)", C(lblCARD[7]), K::Label, "", {3720, 1320, 1575, 375}, true, true},
            {"lblCARD(8)", C(lblCARD[8]), K::Label, "", {5400, 1320, 1575, 375}, true, true},
            {"cmdEND", C(cmdEND), K::Button, "ゲーム中断", {240, 1920, 1575, 270}, true, true},
            {"lblMES1",
             C(lblMES1),
             K::Label,
             "切りたいカードをクリックしてね☆ﾐ",
             {3000, 1920, 4095, 255},
             true,
             true},
        });
}

// frmgraph.
TEST(Catalogue, frmgraph) {
    // The two description labels are expected visible but disabled. No control sets the size here:
    // 8085 / 15 - 8 = 531 and 2655 / 15 - 26 = 151, while the lowest label ends at 113. The
    // numbers hold only while graph_outer_width and graph_outer_height have not been left changed
    // by another test.
    expect_catalogue<GraphWindow>(
        "ZORVEN WIN 0.55 / グラフ", {150, 525, 8085, 2655}, QSize(531, 151),
        {
            {"lblGRSETUMEI",
             C(lblGRSETUMEI),
             K::Label,
             "lblGRSETUMEI",
             {120, 120, 7455, 375},
             true,
             false},
            {"lblGRSETUMEI2",
             C(lblGRSETUMEI2),
             K::Label,
             "lblGRSETUMEI2",
             {120, 480, 7455, 375},
             true,
             false},
            {"lblCPL(0)", C(lblCPL[0]), K::Label, "", {0, 960, 1095, 255}, true, true},
            {"lblCPL(1)", C(lblCPL[1]), K::Label, "", {0, 1200, 1095, 255}, true, true},
            {"lblCPL(2)", C(lblCPL[2]), K::Label, "", {0, 1440, 1095, 255}, true, true},
        });
}

// frmDISPSC.
TEST(Catalogue, frmDISPSC) {
    // lblICHIHED is expected both hidden and disabled, yet it still needs its row, because the
    // closing check counts hidden children as well. The height of 257 is the lower edge of
    // cmdENDDISPSC, (3360 + 495) / 15.
    expect_catalogue<ScoreWindow>(
        "得点表示", {255, 405, 8805, 3960}, QSize(579, 257),
        {
            {"lblICHIHED",
             C(lblICHIHED),
             K::Label,
             "XX１．位置ポイント",
             {240, 240, 2055, 375},
             false,
             false},
            {"lblICHI(1)", C(lblICHI[1]), K::Label, "位置1", {480, 600, 8175, 255}, true, true},
            {"lblICHI(2)", C(lblICHI[2]), K::Label, "位置2", {480, 960, 8055, 255}, true, true},
            {"lblICHI(3)", C(lblICHI[3]), K::Label, "位置3", {480, 1320, 8055, 255}, true, true},
            {"lblRANKHED",
             C(lblRANKHED),
             K::Label,
             "ランク表示",
             {240, 1800, 2055, 255},
             true,
             true},
            {"lblRANK(1)", C(lblRANK[1]), K::Label, "ランク１", {480, 2160, 7215, 255}, true, true},
            {"lblRANK(2)", C(lblRANK[2]), K::Label, "ランク２", {480, 2520, 7215, 255}, true, true},
            {"lblRANK(3)", C(lblRANK[3]), K::Label, "ランク３", {480, 2880, 7215, 255}, true, true},
            {"cmdENDDISPSC",
             C(cmdENDDISPSC),
             K::Button,
             "ＯＫ",
             {3120, 3360, 2055, 495},
             true,
             true},
        });
}

// frmHELP.
TEST(Catalogue, frmHELP) {
    // The button's lower edge, (1440 + 375) / 15 = 121, sets the height; the outer height alone
    // would leave 1965 / 15 - 26 = 105 and cut the button off.
    expect_catalogue<HelpWindow>("ZORVEN FOR WIN ヘルプ", {1470, 1695, 7965, 1965}, QSize(523, 121),
                                 {
                                     {"Label2",
                                      C(Label2),
                                      K::Label,
                                      "ゴールの手前をめざしてください。近いほど高得点です。",
                                      {360, 360, 7215, 255},
                                      true,
                                      true},
                                     {"Label3",
                                      C(Label3),
                                      K::Label,
                                      "（オーバーはダメ！　(半分以下に)減点されます）",
                                      {360, 720, 7455, 255},
                                      true,
                                      true},
                                     {"Label4",
                                      C(Label4),
                                      K::Label,
                                      "勝敗は、最終ターン終了時に決まります。",
                                      {480, 1080, 7335, 255},
                                      true,
                                      true},
                                     {"cmdRETTOGAME",
                                      C(cmdRETTOGAME),
                                      K::Button,
                                      "ゲームに戻る",
                                      {4320, 1440, 3135, 375},
                                      true,
                                      true},
                                 });
}

// frmSTOPGAME.
TEST(Catalogue, frmSTOPGAME) {
    // Both buttons end at (360 + 615) / 15 = 65, two pixels below the 1335 / 15 - 26 = 63 that the
    // outer height would leave.
    expect_catalogue<StopGameWindow>("ゲーム終了の確認", {2025, 2850, 6255, 1335}, QSize(409, 65),
                                     {
                                         {"ENDZORVEN",
                                          C(ENDZORVEN),
                                          K::Button,
                                          "終わっちゃう",
                                          {600, 360, 2535, 615},
                                          true,
                                          true},
                                         {"RETTOZORVEN",
                                          C(RETTOZORVEN),
                                          K::Button,
                                          "ゲームに戻っちゃう",
                                          {3240, 360, 2535, 615},
                                          true,
                                          true},
                                     });
}

// frmREPLAY.
TEST(Catalogue, frmREPLAY) {
    // The width follows from the outer size, 5805 / 15 - 8 = 379, just past cmdDAME's right edge
    // at 377. The height follows from the buttons, (600 + 375) / 15 = 65.
    expect_catalogue<ReplayWindow>(
        "リプレイ確認", {2655, 1440, 5805, 1215}, QSize(379, 65),
        {
            {"lblDOMORE",
             C(lblDOMORE),
             K::Label,
             "もう１回、しちゃいますかぁ？",
             {840, 120, 4695, 375},
             true,
             true},
            {"cmdIKU", C(cmdIKU), K::Button, "しちゃう", {120, 600, 2295, 375}, true, true},
            {"cmdDAME", C(cmdDAME), K::Button, "やめちゃう", {3000, 600, 2655, 375}, true, true},
        });
}

// The decorations draw where the catalogue puts them: the settings window's rules and frames.
TEST(Catalogue, DecorationsDrawInPlace) {
    // The table for this window checks only where the decorations' widgets lie; this test looks at
    // the pixels they paint.
    SettingsWindow w;
    w.form.show_and_raise();
    // grab paints the widget and its children into a picture of its own, so other windows on the
    // screen cannot spoil the result and there is no need to wait for the window to become active.
    const QImage img = ui::native(w.form)->grab().toImage();
    // qGray gives a brightness from 0 (black) to 255 (white), so the limit of 80 accepts lines
    // that are not pure black. The coordinates are pixels from the window's client corner.
    const auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 80; };
    EXPECT_TRUE(dark(5520 / 15, 100));  // Line1, vertical
    // Line1 covers the rows from 120 / 15 = 8 up to, but not including, 273. Row 272 is its last
    // one, so this shows that the rule is drawn to its full length.
    EXPECT_TRUE(dark(5520 / 15, 4080 / 15));
    EXPECT_TRUE(dark(600, 2880 / 15));  // Line4, horizontal
    // Three pixels below the line the background must show again, so a thick bar or a filled block
    // would fail.
    EXPECT_FALSE(dark(600, 2880 / 15 + 3));
    EXPECT_TRUE(dark(120 / 15, 20));               // Shape1, left edge
    // The frame's columns run from 8 up to, but not including, (120 + 2055) / 15 = 145, hence the
    // 1 taken off to hit the last column, 144.
    EXPECT_TRUE(dark((120 + 2055) / 15 - 1, 20));  // and right edge
    // Pixel 11, 38 lies inside the frame, which spans rows 8 to 40, and clear of the label
    // lblPLSETUP, which starts at column 16 and ends at row 32. Neither border nor text can darken
    // it.
    EXPECT_FALSE(dark(120 / 15 + 3, 8 + 30));      // no fill
}

// The graph window takes the outer size GRAPHSETUP chose, 500 x 210 pixels, but stays wide
// enough for its two 505-pixel text lines.
TEST(Catalogue, GraphTakesTheSizeSetUp) {
    // std::pair copies the values of the two globals, so the assignments below do not alter what
    // was saved.
    const auto saved = std::pair(graph_outer_width, graph_outer_height);
    // Both values are set before the window is built, as it is the new window that is expected to
    // pick them up.
    graph_outer_width = 500;
    graph_outer_height = 210;
    {
        // The inner block destroys the window before the globals are put back, so it lives its
        // whole life with the test's sizes.
        GraphWindow w;
        // The labels' right edge is 7575 / 15 = 505 pixels, more than the whole outer width of
        // 500, so here the text sets the width and not the size asked for.
        EXPECT_EQ(w.form.client_width_px(), (120 + 7455) / 15);
        // The height is not raised: the lowest label ends at (1440 + 255) / 15 = 113 pixels, so
        // the client area is simply the outer height less the frame.
        EXPECT_EQ(w.form.client_height_px(), 210 - ui::frame_height_px);
    }
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached even
    // when they fail. Without it the frmgraph table could see 500 x 210 when the tests are
    // shuffled or repeated.
    std::tie(graph_outer_width, graph_outer_height) = saved;
}

}  // namespace
}  // namespace zorven
