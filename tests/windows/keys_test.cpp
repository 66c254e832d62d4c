// SPDX-License-Identifier: MIT
// The main game window played from the keyboard: the keys 1 to 8, from the main row and the
// keypad, play a card as a click on it does; other keys, keys after the end and keys while
// another window is active play nothing; a screen reader learns each card's key and hears every
// move report as an alert.

#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/game_fixture.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/help.h"
#include "windows/score.h"
#include "windows/stop_game.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

using namespace testing;

// A sorted hand of distinct values: card i is hand[i - 1] once the window has sorted it.
const std::vector<std::int16_t> hand = {-4, -2, 0, 1, 3, 5, 7, 9};

class GameKeys : public testing::GameFixture {
protected:
    // A key press and release through the form's window, as the keyboard sends it there.
    static void key(const ui::Form& form, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(ui::native(form)->windowHandle(), k, mods);
        settle();
    }
    static Qt::Key digit(int n) { return static_cast<Qt::Key>(Qt::Key_0 + n); }

    // The second line of a move report: the card played.
    static std::string card_line(const std::string& report) {
        const auto from = report.find('\n') + 1;
        return report.substr(from, report.find('\n', from) - from);
    }

    // Everything a move could change, to show that nothing did.
    struct Snapshot {
        std::int16_t turn, player;
        decltype(CARDV) cards;
        decltype(PLSPEED) speeds;
        std::size_t boxes, heard;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        return {NOWTURN, NOWPL, CARDV, PLSPEED, message_boxes().size(), sounds.size()};
    }
};

// Each key 1-8, from the main row and from the keypad, plays exactly what a click on that card
// plays: the same three reports (the person's naming that card, then both computers' moves).
TEST_F(GameKeys, EachKeyPlaysItsCardAsAClickDoes) {
    enum class By { click, main_row, keypad };
    for (int n = 1; n <= 8; ++n) {
        std::vector<std::string> seen[3];
        for (By by : {By::click, By::main_row, By::keypad}) {
            SCOPED_TRACE("card " + std::to_string(n) + " by " + std::to_string(int(by)));
            new_game(900 + n);
            // The computers' hands too: NEWGAME dealt them before the seed was fixed.
            for (std::int16_t p = 1; p <= 3; ++p) set_hand(p, hand);
            GameMainWindow& w = start();
            if (by == By::click) {
                click(w.lblCARD[n]);
                settle();
            } else {
                key(w.form, digit(n), by == By::keypad ? Qt::KeypadModifier : Qt::NoModifier);
            }
            ASSERT_EQ(message_boxes().size(), 3u);
            EXPECT_EQ(card_line(message_boxes()[0]), card_text(hand[n - 1]) + "を切りました");
            EXPECT_EQ(TURNCARD[1][1], hand[n - 1]);
            EXPECT_EQ(NOWTURN, 2);
            seen[int(by)] = message_boxes();
            testing::close_all_forms();
        }
        EXPECT_EQ(seen[1], seen[0]) << "card " << n;
        EXPECT_EQ(seen[2], seen[0]) << "card " << n;
    }
}

// Every other key keeps its meaning: 0, 9, letters, Shift's characters and keys held with Ctrl
// or Alt play nothing and leave the focus where it was; a held key plays once, not again with
// each repeat; Tab still moves through the buttons, and the focused button answers Enter and
// Space.
TEST_F(GameKeys, OtherKeysKeepTheirMeaning) {
    set_hand(1, hand);
    GameMainWindow& w = start();
    QWidget* end_button = ui::native(w.cmdEND);
    ASSERT_EQ(QApplication::focusWidget(), end_button);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Press presses[] = {
        {Qt::Key_0, {}},
        {Qt::Key_9, {}},
        {Qt::Key_9, Qt::KeypadModifier},
        {Qt::Key_A, {}},
        {Qt::Key_Exclam, Qt::ShiftModifier},
        {Qt::Key_1, Qt::ControlModifier},
        {Qt::Key_2, Qt::AltModifier},
        {Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier},
    };
    const Snapshot before = snapshot();
    for (const Press& p : presses) key(w.form, p.key, p.mods);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(QApplication::focusWidget(), end_button);
    EXPECT_TRUE(wait_active(w.form));

    // The repeats of a held key come after the first press, which has played its move.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), false);
    QApplication::sendEvent(end_button, &first);
    settle();
    ASSERT_EQ(message_boxes().size(), 3u);
    const Snapshot played = snapshot();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
        QApplication::sendEvent(end_button, &repeat);
    }
    settle();
    EXPECT_EQ(snapshot(), played);

    key(w.form, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui::native(w.HELP));
    key(w.form, Qt::Key_Return);
    ASSERT_NE(help_window(), nullptr);
    EXPECT_TRUE(wait_active(help_window()->form));
    close_form(frmHELP);
    open_form(frmGAMEMAIN);
    ASSERT_TRUE(wait_active(w.form));
    key(w.form, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui::native(w.cmdDISPSC));
    key(w.form, Qt::Key_Space);
    EXPECT_NE(score_window(), nullptr);
    EXPECT_EQ(snapshot(), played);
}

// After the last move the keys are ignored as clicks are, also once the game window is in front
// again: nothing is played, shown or heard.
TEST_F(GameKeys, KeysAfterTheEndDoNothing) {
    course_one();
    GameMainWindow& w = start();
    key(w.form, Qt::Key_1);
    key(w.form, Qt::Key_2, Qt::KeypadModifier);
    ASSERT_EQ(GAMEEND, 1);
    ASSERT_EQ(message_boxes().size(), 6u);
    ASSERT_NE(score_window(), nullptr);
    EXPECT_TRUE(wait_active(score_window()->form));

    open_form(frmGAMEMAIN);
    ASSERT_TRUE(wait_active(w.form));
    const Snapshot over = snapshot();
    const std::string status = w.lblTPL.caption();
    for (int n = 1; n <= 8; ++n) {
        key(w.form, digit(n));
        key(w.form, digit(n), Qt::KeypadModifier);
    }
    EXPECT_EQ(snapshot(), over);
    EXPECT_EQ(w.lblTPL.caption(), status);
    EXPECT_EQ(w.lblMES1.caption(), "！！全ターン終了！！");
}

// While the help window, the score window or the stop dialog is the active window, the keys
// play nothing, whether they reach that window or the game window behind it; back in the game,
// they play again.
TEST_F(GameKeys, KeysWhileAnotherWindowIsActiveDoNothing) {
    struct Case {
        const char* what;
        std::function<ui::Button&(GameMainWindow&)> opener;
        std::function<ui::Form*()> window;
        std::function<ui::Button*()> back;
    };
    const Case cases[] = {
        {"help", [](GameMainWindow& w) -> ui::Button& { return w.HELP; },
         [] { return help_window() ? &help_window()->form : nullptr; },
         [] { return help_window() ? &help_window()->cmdRETTOGAME : nullptr; }},
        {"score", [](GameMainWindow& w) -> ui::Button& { return w.cmdDISPSC; },
         [] { return score_window() ? &score_window()->form : nullptr; },
         [] { return score_window() ? &score_window()->cmdENDDISPSC : nullptr; }},
        {"stop", [](GameMainWindow& w) -> ui::Button& { return w.cmdEND; },
         [] { return stop_game_window() ? &stop_game_window()->form : nullptr; },
         [] { return stop_game_window() ? &stop_game_window()->RETTOZORVEN : nullptr; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        new_game(5);
        set_hand(1, hand);
        GameMainWindow& w = start();
        click(k.opener(w));
        settle();
        ui::Form* other = k.window();
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(wait_active(*other));
        ASSERT_FALSE(w.form.is_active());

        const Snapshot before = snapshot();
        for (int n = 1; n <= 8; ++n) {
            key(*other, digit(n));
            key(w.form, digit(n));
            key(w.form, digit(n), Qt::KeypadModifier);
        }
        EXPECT_EQ(snapshot(), before);

        click(*k.back());
        settle();
        ASSERT_TRUE(wait_active(w.form));
        key(w.form, Qt::Key_6);
        ASSERT_EQ(message_boxes().size(), 3u);
        EXPECT_EQ(card_line(message_boxes()[0]), card_text(hand[5]) + "を切りました");
        testing::close_all_forms();
    }
}

// A screen reader reads each card by its caption and is told its key; the name follows the
// hand as it changes.
TEST_F(GameKeys, CardsTellTheirKey) {
    set_hand(1, hand);
    GameMainWindow& w = start();
    auto read = [&](int n, QAccessible::Text t) {
        return QAccessible::queryAccessibleInterface(ui::native(w.lblCARD[n]))
            ->text(t)
            .toStdString();
    };
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(read(n, QAccessible::Name), w.lblCARD[n].caption());
        EXPECT_EQ(read(n, QAccessible::Description), "キー " + std::to_string(n));
    }
    EXPECT_EQ(read(3, QAccessible::Name), " 3／加減速0");
    key(w.form, Qt::Key_3);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(read(n, QAccessible::Name), w.lblCARD[n].caption());
        EXPECT_EQ(read(n, QAccessible::Description), "キー " + std::to_string(n));
    }
}

// The arrow keys walk the hand: Right and Down to the next card, Left and Up to the previous,
// round the eight; the focused card is what a screen reader reads (its caption, its key), a card
// key still plays from there, and Tab keeps the catalogued order of the buttons, never stopping
// on a card.
TEST_F(GameKeys, ArrowKeysWalkTheHandAndTabKeepsItsOrder) {
    set_hand(1, hand);
    GameMainWindow& w = start();
    ASSERT_EQ(QApplication::focusWidget(), ui::native(w.cmdEND));
    const auto focused_card = [&]() -> int {
        for (int n = 1; n <= 8; ++n) {
            if (QApplication::focusWidget() == ui::native(w.lblCARD[n])) return n;
        }
        return 0;
    };
    struct Step {
        Qt::Key key;
        int card;
    };
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Down, 3},
                          {Qt::Key_Right, 4}, {Qt::Key_Right, 5}, {Qt::Key_Right, 6},
                          {Qt::Key_Right, 7}, {Qt::Key_Right, 8}, {Qt::Key_Right, 1},
                          {Qt::Key_Left, 8},  {Qt::Key_Up, 7},    {Qt::Key_Left, 6}};
    for (const Step& step : steps) {
        key(w.form, step.key);
        ASSERT_EQ(focused_card(), step.card) << "after key " << step.key;
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->state().focused);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), w.lblCARD[step.card].caption());
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(),
                  "キー " + std::to_string(step.card));
    }
    // Tab from a card goes on to a button, and then through the buttons in their order.
    std::vector<QWidget*> tabbed;
    for (int i = 0; i < 4; ++i) {
        key(w.form, Qt::Key_Tab);
        tabbed.push_back(QApplication::focusWidget());
        EXPECT_EQ(focused_card(), 0) << "Tab " << i + 1 << " stopped on a card";
    }
    const std::vector<QWidget*> buttons = {ui::native(w.cmdEND), ui::native(w.HELP),
                                           ui::native(w.cmdDISPSC)};
    const auto first = std::find(buttons.begin(), buttons.end(), tabbed[0]) - buttons.begin();
    ASSERT_LT(first, 3);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(tabbed[i], buttons[(first + i) % 3]) << "Tab " << i + 1;
    // From a focused card the card keys play as ever.
    key(w.form, Qt::Key_Right);
    ASSERT_NE(focused_card(), 0);
    const std::size_t before = message_boxes().size();
    key(w.form, Qt::Key_2);
    EXPECT_EQ(message_boxes().size(), before + 3);
}

// With the real message box, a move played by key is reported in an alert (the role a screen
// reader announces whole as it appears, its text the report itself), confirmed with Return; the
// keyboard then comes back to the game window, so the next key plays the next move.
TEST_F(GameKeys, MoveReportsAreAlerts) {
    struct Seen {
        std::string text, name;
        QAccessible::Role role;
    };
    std::vector<Seen> seen;
    QTimer confirm;
    confirm.setInterval(5);
    // A confirmed report of a turn stays up until the next one is: each box is read once.
    QPointer<QMessageBox> confirmed;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == confirmed) return;
        confirmed = box;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        seen.push_back(
            {box->text().toStdString(), a->text(QAccessible::Name).toStdString(), a->role()});
        QTest::keyClick(box, Qt::Key_Return);
    });
    set_hand(1, hand);
    GameMainWindow& w = start();
    platform::set_msgbox_handler({});
    confirm.start();
    key(w.form, Qt::Key_5);
    const bool back_in_game = wait_active(w.form);
    key(w.form, Qt::Key_1, Qt::KeypadModifier);
    confirm.stop();
    platform::set_msgbox_handler(
        [](const std::string& text) { testing::message_boxes().push_back(text); });

    EXPECT_TRUE(back_in_game);
    ASSERT_EQ(seen.size(), 6u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.role, QAccessible::AlertMessage);
        EXPECT_EQ(s.name, s.text);
    }
    EXPECT_EQ(card_line(seen[0].text), card_text(hand[4]) + "を切りました");
    EXPECT_EQ(seen[0].text.rfind("ﾌﾟﾚｰﾔｰ 1あなたは\n", 0), 0u);
    EXPECT_EQ(seen[1].text.rfind("ﾌﾟﾚｰﾔｰ 2", 0), 0u);
    EXPECT_EQ(seen[3].text.rfind("ﾌﾟﾚｰﾔｰ 1", 0), 0u);
    EXPECT_EQ(NOWTURN, 3);
    EXPECT_TRUE(message_boxes().empty());
}

}  // namespace
}  // namespace zorven
