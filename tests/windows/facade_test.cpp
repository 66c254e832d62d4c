// SPDX-License-Identifier: MIT
// The toolkit facade's controls, driven with real input events through the windows.

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui/fonts.h"
#include "platform/ui/services.h"
#include "platform/ui/ui.h"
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
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace zorven {
namespace {

using testing::settle;

// A widget as a failure names it: its class, place and text.
std::string described(const QWidget* w) {
    if (!w) return "nothing";
    QString text = w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
    return QString("%1 at %2,%3 \"%4\"")
        .arg(w->metaObject()->className())
        .arg(w->x())
        .arg(w->y())
        .arg(text)
        .toStdString();
}

// Shows the window, then checks that the focus starts on the first control of the order, that
// Tab visits the rest in order, and that Enter fires the first one when it is a button.
template <typename W>
void expect_focus_order(std::vector<ui::Control& (*)(W&)> order) {
    W w;
    int fired = 0;
    if (auto* b = dynamic_cast<ui::Button*>(&order.front()(w))) b->on_click = [&] { ++fired; };
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    const std::string caption = w.form.caption();
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(QApplication::focusWidget(), ui::native(order[i](w)))
            << caption << ", focus step " << i << ": expected "
            << described(ui::native(order[i](w)))
            << ", has it: " << described(QApplication::focusWidget());
        testing::press_key(w.form, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), ui::native(order.front()(w)))
        << caption << ": after the last control Tab goes to "
        << described(QApplication::focusWidget())
        << ", not back to the first (a control left out of "
        << "this order?)";
    testing::press_key(w.form, Qt::Key_Return);
    EXPECT_EQ(fired, dynamic_cast<ui::Button*>(&order.front()(w)) ? 1 : 0) << caption;
}

#define C(member) [](auto& w) -> ui::Control& { return w.member; }

// Each window opens with the focus on the first control of its focus order and Tab follows it.
TEST(Facade, FocusOrderOfEveryWindow) {
    expect_focus_order<TitleWindow>({C(CALLHELP), C(cmdCSSETUP)});
    expect_focus_order<SettingsWindow>({C(cmdGAMESTART), C(txtGOALP), C(txtMAXTURN), C(txtMAXMEM),
                                        C(txtPLNAME[1]), C(txtPLNAME[2]), C(txtPLNAME[3]),
                                        C(cmbCSSETUP), C(cmbPLCOM[0]), C(cmbPLCOM[1]),
                                        C(cmbPLCOM[2]), C(cmdMESSETUP[1]), C(cmdMESSETUP[2])});
    expect_focus_order<EditorWindow>({C(cmdLOADCHD),
                                      C(txtMESNAI[0]),
                                      C(txtMESNAI[1]),
                                      C(txtMESNAI[2]),
                                      C(cmdRET),
                                      C(cmdGETWAVFNAME[0]),
                                      C(txtWAVFNAME[0]),
                                      C(cmdWAVTEST[0]),
                                      C(txtWAVFNAME[1]),
                                      C(txtWAVFNAME[2]),
                                      C(cmdWAVTEST[1]),
                                      C(txtWAVFNAME[3]),
                                      C(cmdGETWAVFNAME[2]),
                                      C(txtMESNAI[3]),
                                      C(cmdSAVECHD),
                                      C(txtYOURINFO),
                                      C(txtWAVFINFO),
                                      C(cmdGETWAVFNAME[1]),
                                      C(cmdWAVTEST[2]),
                                      C(cmdGETWAVFNAME[3]),
                                      C(cmdWAVTEST[3])});
    expect_focus_order<FilePickerWindow>(
        {C(Drive1), C(Dir1), C(File1), C(txtGFFNAME), C(cmdOK), C(cmdCAN)});
    expect_focus_order<GameMainWindow>({C(cmdEND), C(HELP), C(cmdDISPSC)});
    expect_focus_order<ScoreWindow>({C(cmdENDDISPSC)});
    expect_focus_order<HelpWindow>({C(cmdRETTOGAME)});
    expect_focus_order<StopGameWindow>({C(RETTOZORVEN), C(ENDZORVEN)});
    expect_focus_order<ReplayWindow>({C(cmdIKU), C(cmdDAME)});
}

// A window's frame offers no maximise, its size is fixed, and a maximise from the window system
// is given up at once: the size and every control stay as they were. The progress graph comes up
// without taking the keyboard from the window that has it.
TEST(Facade, WindowsKeepTheirSizeAndTheGraphTakesNoKeyboard) {
    TitleWindow title;
    title.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(title.form));
    QWidget* w = ui::native(title.form);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    const QSize size = w->size();
    const QRect button = ui::native(title.cmdCSSETUP)->geometry();
    for (const Qt::WindowState big : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        w->setWindowState(big);
        testing::settle();
        EXPECT_EQ(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), 0) << big;
        EXPECT_EQ(w->size(), size) << big;
        EXPECT_EQ(ui::native(title.cmdCSSETUP)->geometry(), button) << big;
    }

    GraphWindow graph;
    graph.form.show_and_raise();
    testing::settle();
    EXPECT_TRUE(graph.form.is_visible());
    EXPECT_TRUE(ui::native(graph.form)->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(testing::wait_active(title.form));
}

// A focused button fires on Space as well as on Enter; a disabled one not at all.
TEST(Facade, ButtonFiresOnSpaceNotWhenDisabled) {
    StopGameWindow w;
    int fired = 0;
    w.RETTOZORVEN.on_click = [&] { ++fired; };
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    testing::press_key(w.form, Qt::Key_Space);
    EXPECT_EQ(fired, 1);
    w.RETTOZORVEN.set_enabled(false);
    testing::click(w.RETTOZORVEN);
    EXPECT_EQ(fired, 1);
}

// Typing into a text box is refused whole when the CP932 byte limit would be passed or when a
// character has no CP932 code; the program's own text is kept as given and may be shortened.
TEST(Facade, TextBoxRefusesWhatCp932CannotHold) {
    struct Case {
        std::string before;
        std::string typed;
        std::string after;
    };
    const std::string b24 = "ニューハーフそるねちゃん";  // 12 full-width characters, 24 bytes
    const std::string b23 = std::string(23, 'a');
    const std::vector<Case> cases = {
        {"", b24, b24},
        {b24, "a", b24},                 // a 25th byte
        {b23, "ｱ", b23 + "ｱ"},           // half-width katakana: one byte
        {b23, "あ", b23},                // a full-width one: two
        {"あ", "\U0001F600", "あ"},      // an emoji
        {"あ", "한", "あ"},              // Hangul has no CP932 code
        {"あ", "①～表\\", "あ①～表\\"},  // these have one
    };
    SettingsWindow w;
    w.form.show_and_raise();
    ui::TextBox& box = w.txtPLNAME[1];
    EXPECT_EQ(box.max_bytes(), 24);
    for (const Case& c : cases) {
        box.set_text(c.before);
        testing::type(box, c.typed);
        EXPECT_EQ(box.text(), c.after) << "typing " << c.typed << " after " << c.before;
    }
    // Longer than the limit when set by the program: kept, and Backspace still shortens it.
    const std::string b26 = b24 + "ab";
    box.set_text(b26);
    EXPECT_EQ(box.text(), b26);
    QTest::keyClick(ui::native(box), Qt::Key_Backspace);
    EXPECT_EQ(box.text(), b24 + "a");
    // Over the limit, an edit is taken only if it does not lengthen the text: typing is refused
    // whole however the text got there (set by the program after a shorter one, or given back by
    // an undo), while Backspace shortens it and typing fills it up to the limit again.
    struct Step {
        std::function<void()> act;
        std::string after;
    };
    const std::string name26 = "あいうえおかきくけこさしす";  // a name of 26 bytes from a file
    const std::string name24 = "あいうえおかきくけこさし";
    const std::string name22 = "あいうえおかきくけこさ";
    QWidget* edit = ui::native(box);
    const auto key = [edit](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [=] { QTest::keyClick(edit, k, m); };
    };
    const auto typing = [&box](const std::string& t) {
        return [&box, t] { testing::type(box, t); };
    };
    const std::vector<Step> steps = {
        {[&box] { box.set_text("あ"); }, "あ"},
        {[&box, name26] { box.set_text(name26); }, name26},
        {typing("xy"), name26},
        {[edit] { QTest::keyClicks(edit, "x"); }, name26},
        {key(Qt::Key_Backspace), name24},
        {key(Qt::Key_Z, Qt::ControlModifier), name26},  // undo gives back the program's text
        {typing("xy"), name26},
        {key(Qt::Key_Backspace), name24},
        {typing("x"), name24},
        {key(Qt::Key_Backspace), name22},
        {typing("xy"), name22 + "xy"},
        {typing("z"), name22 + "xy"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(box.text(), steps[i].after) << "step " << i;
    }
    // A box without a limit takes any length, but still no character without a CP932 code.
    ui::TextBox& free = w.txtGOALP;
    free.set_text("");
    testing::type(free, std::string(300, '9'));
    testing::type(free, "\U0001F600");
    EXPECT_EQ(free.text(), std::string(300, '9'));
}

// The seven characters that Linux input methods give where CP932 has another code are folded to
// that code's character as they are typed or pasted, in text boxes and combo boxes alike, before
// the refusal rule: the box shows and holds the folded text. The program's own text is kept.
TEST(Facade, TypedTextIsFoldedToCp932Forms) {
    const std::pair<const char*, const char*> folds[] = {
        {"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}, {"\u00A2", "\uFFE0"},
        {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"}, {"\u2014", "\u2015"},
    };
    EditorWindow w;
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    ui::TextBox& box = w.txtMESNAI[0];
    SettingsWindow s;
    ui::ComboBox& combo = s.cmbPLCOM[1];
    for (const auto& [typed, folded] : folds) {
        SCOPED_TRACE(typed);
        box.set_text("行くよ");
        testing::type(box, typed);
        EXPECT_EQ(box.text(), std::string("行くよ") + folded);

        box.set_text("");
        QApplication::clipboard()->setText(
            QString::fromStdString(std::string("ま") + typed + "た"));
        auto* edit = qobject_cast<QLineEdit*>(ui::native(box));
        ASSERT_NE(edit, nullptr);
        edit->paste();
        EXPECT_EQ(box.text(), std::string("ま") + folded + "た");

        combo.set_text("COM");
        testing::type(combo, typed);
        EXPECT_EQ(combo.text(), std::string("COM") + folded);

        box.set_text(std::string("set ") + typed);
        EXPECT_EQ(box.text(), std::string("set ") + typed);
        combo.set_text(typed);
        EXPECT_EQ(combo.text(), typed);
    }
    // A character without a CP932 form is still refused whole, with the folded one beside it.
    box.set_text("");
    testing::type(box, "\u301C한");
    EXPECT_EQ(box.text(), "");
}

// A line break cannot be stored in a value (each is one line of the character data file), so a
// paste or a commit that brings one is refused whole, in text boxes and combo boxes alike, as a
// character without a CP932 code is. A text the program set with a line break is kept as given
// and can still be edited.
TEST(Facade, TextInputsRefuseALineBreak) {
    EditorWindow w;
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    SettingsWindow s;
    auto* box = qobject_cast<QLineEdit*>(ui::native(w.txtMESNAI[0]));
    auto* combo = qobject_cast<QComboBox*>(ui::native(s.cmbPLCOM[1]));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(combo, nullptr);
    struct Input {
        const char* name;
        ui::Control& control;
        QLineEdit* edit;
        std::function<void(const std::string&)> set;  // as the program sets it
    };
    const Input inputs[] = {{"text box", w.txtMESNAI[0], box,
                             [&w](const std::string& t) { w.txtMESNAI[0].set_text(t); }},
                            {"combo box", s.cmbPLCOM[1], combo->lineEdit(),
                             [&s](const std::string& t) { s.cmbPLCOM[1].set_text(t); }}};
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.name);
        const auto text = [&in] { return in.edit->text().toStdString(); };
        for (const char* pasted : {"a\nNAME=x", "a\rNAME=x", "a\r\nNAME=x", "\n"}) {
            in.edit->setText("行く");
            in.edit->end(false);
            QApplication::clipboard()->setText(QString::fromStdString(pasted));
            in.edit->paste();
            EXPECT_EQ(text(), "行く") << "pasting " << pasted;
            testing::type(in.control, pasted);
            EXPECT_EQ(text(), "行く") << "committing " << pasted;
        }
        QApplication::clipboard()->setText("よ");
        in.edit->paste();
        EXPECT_EQ(text(), "行くよ");
        in.set("set\nby the program");
        EXPECT_EQ(text(), "set\nby the program");
        in.edit->end(false);
        testing::type(in.control, "!");
        EXPECT_EQ(text(), "set\nby the program!");
    }
}

// Text that comes in through the accessibility interface (dictation, on-screen keyboards: AT-SPI's
// EditableText, which Qt turns into a whole text set on the widget) is checked as typing is, in
// text boxes and combo boxes alike: folded to the CP932 forms, and refused whole when it brings
// a character CP932 cannot hold, a line break, or passes the byte limit.
TEST(Facade, AccessibleEditsAreCheckedAsTypingIs) {
    SettingsWindow s;
    s.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(s.form));
    auto* name = qobject_cast<QLineEdit*>(ui::native(s.txtPLNAME[1]));
    auto* combo = qobject_cast<QComboBox*>(ui::native(s.cmbPLCOM[1]));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(combo, nullptr);
    struct Input {
        const char* name;
        QLineEdit* edit;
        std::function<void(const std::string&)> set;
    };
    const Input inputs[] = {
        {"text box", name, [&s](const std::string& t) { s.txtPLNAME[1].set_text(t); }},
        {"combo box", combo->lineEdit(),
         [&s](const std::string& t) { s.cmbPLCOM[1].set_text(t); }}};
    using Edit = std::function<void(QAccessibleEditableTextInterface&)>;
    const auto insert = [](int at, const char* t) -> Edit {
        return [=](QAccessibleEditableTextInterface& e) { e.insertText(at, QString::fromUtf8(t)); };
    };
    const auto replace = [](int from, int to, const char* t) -> Edit {
        return [=](QAccessibleEditableTextInterface& e) {
            e.replaceText(from, to, QString::fromUtf8(t));
        };
    };
    struct Case {
        const char* what;
        Edit edit;
        std::string after;  // from "行く"
        bool combo_too = true;
    };
    const Case cases[] = {
        {"é— inserted", insert(2, "é—"), "行く"},
        {"é— in place of all", replace(0, 2, "é—"), "行く"},
        {"— folded", insert(2, "—よ"), "行く―よ"},
        {"a kanji in place of one", replace(0, 1, "歩"), "歩く"},
        {"a line break", insert(1, "\nNAME=x"), "行く"},
        {"an emoji", insert(0, "\U0001F600"), "行く"},
        {"a deletion", [](QAccessibleEditableTextInterface& e) { e.deleteText(0, 1); }, "く"},
        // The name box holds 24 bytes: "行く" and 11 more full-width characters are 26.
        {"past the byte limit", insert(2, "あいうえおかきくけこさ"), "行く", false},
        {"up to the byte limit", insert(2, "あいうえおかきくけこ"), "行くあいうえおかきくけこ"},
    };
    for (const Input& in : inputs) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(in.edit);
        ASSERT_NE(a, nullptr);
        QAccessibleEditableTextInterface* e = a->editableTextInterface();
        ASSERT_NE(e, nullptr) << in.name;
        for (const Case& c : cases) {
            if (!c.combo_too && in.edit != name) continue;
            SCOPED_TRACE(std::string(in.name) + ": " + c.what);
            in.set("行く");
            c.edit(*e);
            EXPECT_EQ(in.edit->text().toStdString(), c.after);
            // The box goes on checking: typing a character CP932 cannot hold is still refused.
            const std::string after = in.edit->text().toStdString();
            in.edit->end(false);
            testing::type(in.edit == name ? static_cast<ui::Control&>(s.txtPLNAME[1])
                                          : static_cast<ui::Control&>(s.cmbPLCOM[1]),
                          "é");
            EXPECT_EQ(in.edit->text().toStdString(), after);
        }
    }
}

// A box holds and hands back a value of any length set by the program, but typing or pasting
// stops at the 32,767 UTF-16 units a box edits: an edit that would grow a text beyond them is
// refused whole, as the byte limit refuses, and shortening it works. A value longer than a box
// edits shows its start (never half of a pair of surrogates), cannot be edited there, and is
// handed back whole; a shorter one makes the box editable again.
TEST(Facade, TextBoxHoldsAnyLength) {
    SettingsWindow w;
    w.form.show_and_raise();
    ui::TextBox& box = w.txtGOALP;
    auto* edit = qobject_cast<QLineEdit*>(ui::native(box));
    ASSERT_NE(edit, nullptr);
    box.set_text("");
    testing::type(box, std::string(39999, '7') + "あ");
    EXPECT_EQ(box.text(), "");
    const std::string most = std::string(32766, '7') + "あ";
    testing::type(box, most);
    EXPECT_EQ(box.text(), most);
    testing::type(box, "7");
    EXPECT_EQ(box.text(), most);
    QTest::keyClick(edit, Qt::Key_Backspace);
    testing::type(box, "7");
    EXPECT_EQ(box.text(), std::string(32767, '7'));
    // A paste that would pass the bound is refused whole too.
    box.set_text(std::string(32000, '1'));
    QApplication::clipboard()->setText(QString(1000, QLatin1Char('2')));
    edit->paste();
    EXPECT_EQ(box.text(), std::string(32000, '1'));
    QApplication::clipboard()->setText(QString(767, QLatin1Char('2')));
    edit->paste();
    EXPECT_EQ(box.text(), std::string(32000, '1') + std::string(767, '2'));

    struct Case {
        std::string value;
        qsizetype shown;  // UTF-16 units in the widget
        bool takes_a_key;
    };
    const std::string emoji = "\U0001F600";  // two UTF-16 units
    const Case cases[] = {
        {std::string(32766, 'a'), 32766, true},
        {std::string(32767, 'a'), 32767, false},         // editable, at the bound
        {std::string(32766, 'a') + emoji, 4096, false},  // 32,768 units
        {std::string(4095, 'a') + emoji + std::string(40000, 'b'), 4095, false},
        {std::string(3000000, 'x') + "末", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        box.set_text(c.value);
        EXPECT_EQ(box.text(), c.value);
        EXPECT_EQ(edit->text().size(), c.shown);
        const bool cut = static_cast<std::size_t>(c.shown) < c.value.size();
        EXPECT_EQ(edit->isReadOnly(), cut);
        EXPECT_TRUE(QString::fromStdString(c.value).startsWith(edit->text()));
        testing::type(box, "9");
        EXPECT_EQ(box.text(), c.takes_a_key ? c.value + "9" : c.value);
    }
    box.set_text("12");
    EXPECT_FALSE(edit->isReadOnly());
    testing::type(box, "3");
    EXPECT_EQ(box.text(), "123");
}

// Where a picture of a box has dark text (inside its frame), and how much of it.
struct Ink {
    QRect box;
    double amount = 0;
};
Ink ink_of(const QImage& img) {
    Ink ink;
    for (int y = 3; y < img.height() - 3; ++y) {
        for (int x = 3; x < img.width() - 3; ++x) {
            const int grey = qGray(img.pixel(x, y));
            if (grey >= 160) continue;
            ink.box |= QRect(x, y, 1, 1);
            ink.amount += 255 - grey;
        }
    }
    return ink;
}

// A long value is shown without the widget laying it out until the box is focused: it looks as
// the widget shows it, its text is whole for every reader, and the first key typed in it lands
// at its end as in any box.
TEST(Facade, LongValueLooksTheSameBeforeItIsLaidOut) {
    EditorWindow w;
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    ui::TextBox& box = w.txtMESNAI[0];
    auto* edit = qobject_cast<QLineEdit*>(ui::native(box));
    ASSERT_NE(edit, nullptr);
    ui::native(w.txtMESNAI[1])->setFocus();
    std::string value;
    while (value.size() < 60000) value += "速度ｱｯﾌﾟ up! ";
    value += "末尾";
    box.set_text(value);
    EXPECT_EQ(box.text(), value);
    EXPECT_EQ(edit->text(), QString::fromStdString(value));
    const QImage before = edit->grab().toImage();

    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    ui::native(w.txtMESNAI[1])->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->hasFocus(); }, 2000));
    const QImage after = edit->grab().toImage();
    // The same glyphs at the same place; where the widget puts the text within a pixel depends
    // on the whole text's width, which is what is not laid out, so the edges of its pixels may
    // differ.
    const Ink a = ink_of(before), b = ink_of(after);
    EXPECT_LE(std::abs(a.box.left() - b.box.left()), 1);
    EXPECT_LE(std::abs(a.box.right() - b.box.right()), 1);
    EXPECT_LE(std::abs(a.box.top() - b.box.top()), 1);
    EXPECT_LE(std::abs(a.box.bottom() - b.box.bottom()), 1);
    EXPECT_NEAR(a.amount, b.amount, b.amount * 0.05);
    EXPECT_GT(b.amount, 0);

    box.set_text(value);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    QTest::keyClick(edit, Qt::Key_Exclam, Qt::NoModifier);
    EXPECT_EQ(box.text(), value + "!");
}

// With a screen reader running, a long value in a box that is not focused is read as what it is:
// the whole text of an ordinary box, not an empty password box.
TEST(Facade, LongValueIsReadWholeByAScreenReader) {
    struct ScreenReader {
        ScreenReader() { ui::assume_screen_reader(true); }
        ~ScreenReader() { ui::assume_screen_reader(false); }
    } reader;
    EditorWindow w;
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    ui::TextBox& box = w.txtMESNAI[0];
    ui::native(w.txtMESNAI[1])->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::native(w.txtMESNAI[1])->hasFocus(); }, 2000));
    std::string value;
    while (value.size() < 9000) value += "速度ｱｯﾌﾟ up! ";  // 2,500 UTF-16 units
    box.set_text(value);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(ui::native(box));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->state().passwordEdit) << "the box is read as a password box";
    const QString read = a->text(QAccessible::Value);
    EXPECT_TRUE(read == QString::fromStdString(value)) << "read " << read.size() << " units";
}

// Labels report press, release and click in that order, and every single mouse movement; a
// disabled label reports nothing.
TEST(Facade, LabelAnswersTheMouse) {
    SettingsWindow w;
    std::vector<std::string> seen;
    ui::Label& l = w.lblCSSETUP[0];
    l.on_mouse_down = [&](int, int) { seen.push_back("down"); };
    l.on_mouse_up = [&](int, int) { seen.push_back("up"); };
    l.on_click = [&] { seen.push_back("click"); };
    int moves = 0;
    int last_x = -1;
    l.on_mouse_move = [&](int x, int) {
        ++moves;
        last_x = x;
    };
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    QWindow* win = ui::native(w.form)->windowHandle();
    const QPoint origin = ui::native(l)->geometry().topLeft();
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(win, origin + QPoint(10 + i, 5));
    EXPECT_EQ(moves, 5);
    EXPECT_EQ(last_x, 15 * 15);  // twips from the label's left edge
    testing::click(l);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "click"}));

    seen.clear();
    l.set_enabled(false);
    testing::click(l);
    EXPECT_TRUE(seen.empty());
}

// A control fires on a press completed on it, once: a label clicked and a button's Enter fire;
// a press on a label released off it (the player backing out of a click on a card) does not,
// and a key held down fires once, not again with each repeat the keyboard sends.
TEST(Facade, ControlsFireOncePerCompletedPress) {
    SettingsWindow w;
    ui::Label& label = w.lblCSSETUP[0];
    ui::Button& button = w.cmdGAMESTART;
    int clicks = 0, releases = 0;
    label.on_click = [&] { ++clicks; };
    label.on_mouse_up = [&](int, int) { ++releases; };
    button.on_click = [&] { ++clicks; };
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    QWindow* win = ui::native(w.form)->windowHandle();
    const QRect on_label = ui::native(label)->geometry();
    const QPoint off_label = on_label.bottomRight() + QPoint(20, 5);
    ASSERT_TRUE(ui::native(w.form)->rect().contains(off_label));
    // Pressed at the first point, moved through the others, released at the last.
    const auto mouse = [&](std::vector<QPoint> path) {
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, path.front());
        for (const QPoint& p : path) QTest::mouseMove(win, p);
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, path.back());
    };
    // A key pressed on the focused button and held for some presses, as X delivers it: each
    // repeat a release and a press marked as repeats, then the real release.
    const auto hold = [&](Qt::Key key, int presses) {
        QWidget* b = ui::native(button);
        b->setFocus();
        const auto send = [b, key](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(b, &e);
        };
        send(QEvent::KeyPress, false);
        for (int i = 1; i < presses; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        send(QEvent::KeyRelease, false);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        int clicks;
        int label_releases;
    };
    const Case cases[] = {
        {"label pressed and released on it", [&] { mouse({on_label.center()}); }, 1, 1},
        {"label pressed, released off it",
         [&] {
             mouse({on_label.center(), off_label});
         },
         0, 1},
        {"label pressed, moved off it and back",
         [&] {
             mouse({on_label.center(), off_label, on_label.center()});
         },
         1, 1},
        {"Enter on the button", [&] { hold(Qt::Key_Return, 1); }, 1, 0},
        {"Enter held on the button", [&] { hold(Qt::Key_Return, 4); }, 1, 0},
        {"Space held on the button", [&] { hold(Qt::Key_Space, 4); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = releases = 0;
        c.act();
        settle();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(releases, c.label_releases);
    }
}

// The darkest pixel of a label showing a black block, enabled or disabled.
int darkest(ui::Label& l) {
    l.set_caption("■■■■");
    l.set_fore_colour(0x000000);
    const QImage img = ui::native(l)->grab().toImage();
    int min = 255;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) min = std::min(min, qGray(img.pixel(x, y)));
    }
    return min;
}

// A disabled label draws its text greyed, whatever text colour it was given.
TEST(Facade, DisabledLabelDrawsGreyed) {
    GraphWindow w;
    w.form.show_and_raise();
    ASSERT_FALSE(w.lblGRSETUMEI.enabled());
    EXPECT_GT(darkest(w.lblGRSETUMEI), 80);
    w.lblGRSETUMEI.set_enabled(true);
    EXPECT_LT(darkest(w.lblGRSETUMEI), 30);
}

// The window as the screen shows it (its backing store), and as its controls would draw it now.
QImage on_screen(ui::Form& f) {
    QWidget* w = ui::native(f);
    return w->windowHandle()
        ->screen()
        ->grabWindow(w->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage drawn_now(ui::Form& f) {
    return ui::native(f)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Once a handler is done, the screen shows every label's caption and colour of the moment: a
// label asks for its repaint then, and only when it would show something else than it painted
// last, so captions and colours changed and changed back in one handler (as the game's cards
// show each seat's hand in turn) must still leave the screen right.
TEST(Facade, LabelsOnTheScreenShowTheirCaptionsOfTheMoment) {
    ui::Form f("labels", {0, 0, 4500, 1500});
    ui::Label a(f, {0, 0, 1500, 255}, " 1／加速 4");
    ui::Label b(f, {1500, 0, 1500, 255}, " 2／減速-3");
    f.show_and_raise();
    settle();
    ASSERT_FALSE(on_screen(f).isNull());
    const Colour blue = 0xFF0000, red = 0x0000FF;
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a new caption", [&] { a.set_caption(" 1／加速 9"); }},
        {"a new colour", [&] { a.set_fore_colour(blue); }},
        {"a caption set and set back",
         [&] {
             a.set_caption(" 1／減速-1");
             a.set_caption(" 1／加速 9");
         }},
        {"a colour set and set back",
         [&] {
             a.set_fore_colour(red);
             a.set_fore_colour(blue);
         }},
        {"one label back, the other changed",
         [&] {
             a.set_caption(" 1／加減速0");
             b.set_caption(" 2／加減速0");
             a.set_caption(" 1／加速 9");
             b.set_fore_colour(red);
         }},
        {"a caption back to one painted before the last",
         [&] {
             b.set_caption(" 2／減速-3");
             b.set_fore_colour(0);
         }},
        {"both changed and the first back, in colour too",
         [&] {
             a.set_fore_colour(red);
             a.set_caption("x");
             b.set_caption("y");
             a.set_caption(" 1／加速 9");
             a.set_fore_colour(blue);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        settle();
        EXPECT_TRUE(on_screen(f) == drawn_now(f)) << step.what;
    }
}

// A label given the focus from the keyboard (the arrow keys walk the cards) shows a frame around
// its caption, shows each new caption inside it, and loses the frame with the focus.
TEST(Facade, AFocusedLabelShowsItsFrameAndItsCaptions) {
    ui::Form f("focus", {0, 0, 3000, 1500});
    ui::Label a(f, {0, 0, 1500, 255}, " 1／加速 4");
    ui::Label b(f, {1500, 0, 1500, 255}, " 2／減速-3");
    f.show_and_raise();
    ASSERT_TRUE(testing::wait_active(f));
    settle();
    const QImage unfocused = on_screen(f);
    ASSERT_FALSE(unfocused.isNull());
    // As the toolkit marks a window whose focus a key moved.
    ui::native(f)->setAttribute(Qt::WA_KeyboardFocusChange);
    ui::native(a)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::native(a)->hasFocus(); }, 2000));
    settle();
    const QImage focused = on_screen(f);
    EXPECT_FALSE(focused == unfocused) << "no frame around the focused label";
    a.set_caption(" 1／減速-2");
    settle();
    EXPECT_TRUE(on_screen(f) == drawn_now(f)) << "a new caption while focused";
    EXPECT_FALSE(on_screen(f) == focused) << "the new caption is not shown";
    ui::native(b)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::native(b)->hasFocus(); }, 2000));
    ui::native(b)->clearFocus();
    settle();
    EXPECT_TRUE(on_screen(f) == drawn_now(f)) << "a frame is left behind";
    a.set_caption(" 1／加速 4");
    settle();
    EXPECT_TRUE(on_screen(f) == unfocused) << "not as before the focus";
}

// A choice from a combo box's list notifies and selects; typing deselects and does not notify,
// also when the typed text is that of an entry and the field is left.
TEST(Facade, ComboBoxChoiceAndTyping) {
    SettingsWindow w;
    ui::ComboBox& c = w.cmbCSSETUP;
    int chosen = 0;
    c.on_choose = [&] { ++chosen; };
    for (const char* item : {"標準ｺｰｽ[10ﾀｰﾝ]", "ﾃｽﾄｺｰｽ[2ﾀｰﾝ]", "ﾏﾆｭｱﾙ(数値を入力してください)"}) {
        c.add_item(item);
    }
    EXPECT_EQ(c.text(), "cmbCSSETUP");  // adding entries leaves the field alone
    EXPECT_EQ(c.selected(), -1);
    c.set_selected(0);
    EXPECT_EQ(c.text(), "標準ｺｰｽ[10ﾀｰﾝ]");
    EXPECT_EQ(chosen, 0);  // the program's selection is no choice

    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    ui::native(c)->setFocus();
    QTest::keyClick(ui::native(c), Qt::Key_Down);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(c.selected(), 1);
    EXPECT_EQ(c.text(), "ﾃｽﾄｺｰｽ[2ﾀｰﾝ]");

    testing::type(c, "x");
    EXPECT_EQ(c.selected(), -1);
    EXPECT_EQ(c.text(), "ﾃｽﾄｺｰｽ[2ﾀｰﾝ]x");

    c.set_text("");
    testing::type(c, "標準ｺｰｽ[10ﾀｰﾝ]");
    testing::press_key(w.form, Qt::Key_Return);
    testing::press_key(w.form, Qt::Key_Tab);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(c.selected(), -1);

    c.set_text("ﾏﾆｭｱﾙ(数値を入力してください)");
    EXPECT_EQ(c.selected(), 2);
    testing::type(c, "\U0001F600");
    EXPECT_EQ(c.text(), "ﾏﾆｭｱﾙ(数値を入力してください)");

    // A text the program set with such a character is kept, the next one typed is still
    // refused, and Backspace removes it.
    c.set_text("あ\U0001F600");
    testing::type(c, "\U0001F600");
    EXPECT_EQ(c.text(), "あ\U0001F600");
    QTest::keyClick(ui::native(c), Qt::Key_Backspace);
    EXPECT_EQ(c.text(), "あ");
}

// A combo box's field holds what was typed: typing the start of an entry does not complete it, and
// the combo is built with the one field it shows and nothing that completes.
TEST(Facade, ComboBoxCompletesNothing) {
    SettingsWindow w;
    ui::ComboBox& c = w.cmbPLCOM[1];
    for (const char* item : {"COM", "MAN"}) c.add_item(item);
    auto* combo = qobject_cast<QComboBox*>(ui::native(c));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_EQ(combo->findChildren<QLineEdit*>().size(), 1);
    EXPECT_TRUE(combo->findChildren<QCompleter*>().isEmpty());

    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    ui::native(c)->setFocus();
    for (const char* typed : {"C", "CO", "MA", "c"}) {
        c.set_text("");
        QTest::keyClicks(combo->lineEdit(), typed);
        EXPECT_EQ(c.text(), typed);
        EXPECT_EQ(combo->lineEdit()->selectedText(), QString()) << typed;
        EXPECT_EQ(c.selected(), -1) << typed;
    }
}

// Captions and button texts appear exactly as given, with nothing of the toolkit's own.
TEST(Facade, TextsShowAsGiven) {
    ui::Form f("a[*]b & <b>c</b>", {0, 0, 3000, 1500});
    ui::Label l(f, {0, 0, 1500, 255}, "<b>x</b>");
    ui::Button b(f, {0, 300, 1500, 375}, "R&D");
    f.show_and_raise();
    EXPECT_EQ(ui::native(f)->windowHandle()->title().toStdString(), "a[*]b & <b>c</b>");
    EXPECT_EQ(f.caption(), "a[*]b & <b>c</b>");
    EXPECT_EQ(qobject_cast<QLabel*>(ui::native(l))->textFormat(), Qt::PlainText);
    // A screen reader reads the caption as the label's name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ui::native(l))->text(QAccessible::Name),
              QStringLiteral("<b>x</b>"));
    EXPECT_EQ(b.caption(), "R&D");
    EXPECT_EQ(qobject_cast<QPushButton*>(ui::native(b))->shortcut(), QKeySequence());
}

// The tooltip a widget gives when the mouse rests on it: the help event the window system sends,
// then the tooltip text the widget holds.
QString tooltip_on_hover(QWidget* w) {
    const QPoint at = w->rect().center();
    QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
    return w->toolTip();
}

// A caption too long for its label wraps, and what still does not fit is in the tooltip whole,
// escaped; a caption that fits has none. The tooltip follows the caption of the moment, also one
// given at construction; two lines that fit the label's height need none.
TEST(Facade, LongCaptionsCanBeReadWhole) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "効果音はすべて自作です。<b>x</b> ";
    ui::Form f("long", {0, 0, 6000, 2000});
    ui::Label l(f, {0, 0, 3525, 615}, "ｲﾝﾌｫﾒｰｼｮﾝ");
    ui::Label born_long(f, {0, 700, 3525, 615}, text);
    f.show_and_raise();
    auto* q = qobject_cast<QLabel*>(ui::native(l));
    EXPECT_TRUE(tooltip_on_hover(q).isEmpty());
    l.set_caption("短い");
    EXPECT_TRUE(tooltip_on_hover(q).isEmpty());
    l.set_caption("効果音はすべて自作です。効果音はすべて自作です。");  // two lines, which fit
    ASSERT_GT(q->heightForWidth(q->width()), QFontMetrics(q->font()).height());
    EXPECT_TRUE(tooltip_on_hover(q).isEmpty());

    l.set_caption(text);
    EXPECT_EQ(l.caption(), text);
    const QString tip = tooltip_on_hover(q);
    EXPECT_TRUE(tip.contains(QString::fromStdString(text).toHtmlEscaped())) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tip);
    EXPECT_EQ(tooltip_on_hover(ui::native(born_long)), tip);

    l.set_caption("短い");
    EXPECT_TRUE(tooltip_on_hover(q).isEmpty());
    QToolTip::hideText();
}

// The rows of a picture that hold ink (a pixel darker than the background) in columns x0..x1.
std::pair<int, int> inked_rows(const QImage& img, int x0, int x1) {
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x) {
            if (qGray(img.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {top, bottom};
}

// A caption of megabytes is kept whole, but the label shows only a bounded start of it (also to a
// screen reader), and the last thing drawn is the mark that it goes on: three dots, where the
// letters before them are whole. A caption that fits is shown as it is.
TEST(Facade, LongCaptionShowsItsStartAndAMark) {
    ui::Form f("long", {0, 0, 3000, 1500});
    ui::Label l(f, {0, 0, 1500, 255}, "");
    l.set_fore_colour(0x000000);
    f.show_and_raise();
    auto* q = qobject_cast<QLabel*>(ui::native(l));
    const std::string caption(3000000, 'H');
    l.set_caption(caption);
    EXPECT_TRUE(l.caption() == caption);
    EXPECT_LT(q->text().size(), 1000);
    EXPECT_TRUE(q->text().endsWith(QChar(u'\u2026')));

    const QImage img = q->grab().toImage();
    int right = -1;
    for (int x = 0; x < img.width(); ++x) {
        if (inked_rows(img, x, x).second >= 0) right = x;
    }
    ASSERT_GT(right, 20);
    const auto [letters_top, letters_bottom] = inked_rows(img, 0, right - 14);
    const auto [mark_top, mark_bottom] = inked_rows(img, right - 10, right);
    ASSERT_GE(letters_bottom, letters_top + 5);
    EXPECT_LE(mark_bottom, mark_top + 2);  // dots, not letters
    int dots = 0;
    for (int x = right - 10; x <= right; ++x) {
        const bool ink = inked_rows(img, x, x).second >= 0;
        const bool before = inked_rows(img, x - 1, x - 1).second >= 0;
        if (ink && !before) ++dots;
    }
    EXPECT_EQ(dots, 3);

    l.set_caption("HHH");
    EXPECT_EQ(q->text(), QStringLiteral("HHH"));
    const QImage fits = q->grab().toImage();
    const auto [top, bottom] = inked_rows(fits, 0, fits.width() - 1);
    EXPECT_EQ(inked_rows(fits, 0, fits.width() - 1), inked_rows(fits, 0, 30));
    EXPECT_LT(top, bottom);
}

// Lines drawn on the canvas, inside the paint handler or outside it, land on the client pixels
// given; clearing removes them.
TEST(Facade, CanvasDrawsInClientPixels) {
    ui::Form f("canvas", {0, 0, 500 * 15, 210 * 15});
    int paints = 0;
    f.on_paint = [&] {
        ++paints;
        f.canvas().line(100, 10, 400, 10, 0x0000FF);
    };
    f.show_and_raise();
    f.canvas().line(100, 180, 400, 180, 0xFF0000);
    const QImage img = ui::native(f)->grab().toImage();
    EXPECT_GT(paints, 0);
    EXPECT_EQ(QColor(img.pixel(250, 180)), QColor(255, 0, 0));
    EXPECT_NE(QColor(img.pixel(250, 181)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(250, 10)), QColor(0, 0, 255));
    EXPECT_NE(QColor(img.pixel(99, 180)), QColor(255, 0, 0));

    f.on_paint = nullptr;
    f.canvas().clear();
    const QImage cleared = ui::native(f)->grab().toImage();
    EXPECT_NE(QColor(cleared.pixel(250, 180)), QColor(255, 0, 0));
    EXPECT_NE(QColor(cleared.pixel(250, 10)), QColor(0, 0, 255));
}

// The real message box: modal, the text as plain text, one OK button, and no title of its own
// (a screen reader names it by its text), while its window carries the application name as its
// caption on every platform (and no display name is set, which would be appended to every
// caption).
TEST(Facade, RealMessageBox) {
    struct Seen {
        std::string title, caption, text;
        Qt::TextFormat format = Qt::AutoText;
        int buttons = 0;
        bool modal = false;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle().toStdString(),
                box->windowHandle() ? box->windowHandle()->title().toStdString() : "",
                box->text().toStdString(),
                box->textFormat(),
                static_cast<int>(box->buttons().size()),
                box->windowModality() == Qt::ApplicationModal};
        box->button(QMessageBox::Ok)->click();
    });
    platform::set_msgbox_handler({});
    platform::message_box("<b>ﾌﾟﾚｰﾔｰ 1</b>\nは");
    platform::set_msgbox_handler(
        [](const std::string& text) { testing::message_boxes().push_back(text); });
    EXPECT_EQ(seen.title, "");
    EXPECT_EQ(seen.caption, "ZORVEN");
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("ZORVEN"));
    EXPECT_EQ(seen.text, "<b>ﾌﾟﾚｰﾔｰ 1</b>\nは");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.modal);
}

// The text the real message box shows for a text given to it.
std::string shown_by_the_box(const std::string& text) {
    std::string seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    platform::set_msgbox_handler({});
    platform::message_box(text);
    platform::set_msgbox_handler(
        [](const std::string& t) { testing::message_boxes().push_back(t); });
    return seen;
}

// A message box shows a bounded start of a long text: each line its first 200 UTF-16 units, a
// line cut ending in the mark that it goes on, and at most 12 lines, a last line of the mark alone
// standing for those left out. What fits is shown as given.
TEST(Facade, MessageBoxShowsTheStartOfALongText) {
    const std::string mark = "\u2026";
    std::string name;
    while (name.size() < 15000000) name += "速度ｱｯﾌﾟ up! ";  // 10 units
    // The first n UTF-16 units of the name.
    const auto units = [&](int n) {
        return QString::fromStdString(name.substr(0, 1000)).left(n).toStdString();
    };
    std::string twelve, thirty;
    for (int i = 1; i <= 30; ++i) {
        const std::string line = std::to_string(i) + std::string(198, 'x') + "\n";
        if (i <= 12) twelve += line;
        thirty += line;
    }
    twelve.pop_back();
    thirty.pop_back();
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {name, units(200) + mark},
        {"ﾌﾟﾚｰﾔｰ 1" + name + "は\n加速 3を切りました\n\nそるね「" + name + "」",
         "ﾌﾟﾚｰﾔｰ 1" + units(192) + mark + "\n加速 3を切りました\n\nそるね「" + units(196) + mark},
        {twelve, twelve},
        {thirty, twelve + "\n" + mark},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        EXPECT_TRUE(shown_by_the_box(c.text) == c.shown);
    }
}

// Ending the program leaves the process at once with status 0: nothing after it runs.
TEST(FacadeDeathTest, ProgramEndLeavesAtOnce) {
    EXPECT_EXIT(
        {
            platform::set_end_handler({});
            platform::end_program();
            std::fputs("still running", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// Drive, directory and file lists over the DOS-style paths: the pattern matches regardless of
// letter case, hidden files are left out, opening a directory notifies, and a directory that
// cannot be read keeps the previous one.
TEST(Facade, DriveDirectoryAndFileLists) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const char* name : {"A.CHD", "b.chd", "C.WAV", ".hidden.CHD", "sub/D.CHD"}) {
        QDir(tmp.path()).mkpath(QFileInfo(tmp.filePath(name)).path());
        QFile f(tmp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::string dos = platform::from_native(QDir::cleanPath(tmp.path()).toStdString());

    FilePickerWindow w;
    EXPECT_EQ(w.Drive1.drive(), "C:");
    EXPECT_FALSE(w.Drive1.set_drive("Q:"));
    ASSERT_TRUE(w.File1.set_path(dos));
    w.File1.set_pattern("*.CHD");
    ASSERT_EQ(w.File1.count(), 2);
    EXPECT_EQ(w.File1.item(0), "A.CHD");
    EXPECT_EQ(w.File1.item(1), "b.chd");
    EXPECT_EQ(w.File1.file_name(), "");

    int clicks = 0;
    w.File1.on_click = [&] { ++clicks; };
    int changes = 0;
    w.Dir1.on_change = [&] { ++changes; };
    w.form.show_and_raise();
    ASSERT_TRUE(testing::wait_active(w.form));
    auto* files = qobject_cast<QListWidget*>(ui::native(w.File1));
    const QRect second = files->visualItemRect(files->item(1));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.File1.file_name(), "b.chd");

    ASSERT_TRUE(w.Dir1.set_path(dos));
    EXPECT_EQ(w.Dir1.path(), dos);
    EXPECT_FALSE(w.Dir1.set_path(dos + "\\missing"));
    EXPECT_EQ(w.Dir1.path(), dos);
    EXPECT_EQ(changes, 0);  // the program's own moves do not notify
    auto* dirs = qobject_cast<QListWidget*>(ui::native(w.Dir1));
    const auto found = dirs->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    dirs->scrollToItem(found.front());
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {},
                      dirs->visualItemRect(found.front()).center());
    EXPECT_EQ(changes, 0);  // a single click only selects
    QTest::keyClick(dirs, Qt::Key_Return);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(w.Dir1.path(), dos + "\\sub");

    ASSERT_TRUE(w.Dir1.set_path("C:\\"));
    EXPECT_EQ(w.Dir1.path(), "C:\\");
}

// The glyph check finds a character no font draws and none in the windows' own texts.
TEST(Facade, MissingGlyphsAreCounted) {
    EXPECT_EQ(qt::missing_glyphs("\U0010FFFD\U0010FFFD", qt::ui_font()), 2);
    EXPECT_EQ(qt::missing_glyphs("切りたいカードをクリックしてね☆ﾐ\n", qt::ui_font()), 0);
    EXPECT_EQ(
        qt::missing_glyphs("（オーバーはダメ！　(半分以下に)減点されます）", qt::ui_font(true)), 0);
}

}  // namespace
}  // namespace zorven

// The platform the game starts on where the player names none: X through XWayland on GNOME and
// KDE sessions, Qt's own pick elsewhere and whenever the player has named one.
TEST(DefaultPlatform, XOnGnomeAndKdeWithAnXServerOtherwiseTheToolkitsPick) {
    struct Case {
        const char* qpa;
        const char* wayland;
        const char* display;
        const char* desktop;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "wayland-0", ":0", "GNOME", "xcb"},
        {nullptr, "wayland-0", ":0", "ubuntu:GNOME", "xcb"},
        {"", "wayland-0", ":1", "KDE", "xcb"},
        {nullptr, "wayland-0", ":0", "sway", nullptr},
        {nullptr, "wayland-0", ":0", "GNOME-Flashback-X", nullptr},
        {nullptr, "wayland-0", nullptr, "GNOME", nullptr},
        {nullptr, "wayland-0", "", "KDE", nullptr},
        {nullptr, nullptr, ":0", "GNOME", nullptr},
        {nullptr, "wayland-0", ":0", nullptr, nullptr},
        {"wayland", "wayland-0", ":0", "GNOME", nullptr},
        {"xcb", "wayland-0", ":0", "sway", nullptr},
    };
    for (const Case& c : cases) {
        const char* got = zorven::qt::default_platform(c.qpa, c.wayland, c.display, c.desktop);
        EXPECT_STREQ(got, c.expected)
            << "desktop " << (c.desktop ? c.desktop : "(unset)") << ", QT_QPA_PLATFORM "
            << (c.qpa ? c.qpa : "(unset)") << ", DISPLAY " << (c.display ? c.display : "(unset)");
    }
}
