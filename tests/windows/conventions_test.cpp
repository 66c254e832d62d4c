// SPDX-License-Identifier: MIT
// The window conventions: a window exists or not, opening creates it (load handler first) or only
// brings it to the front, closing destroys it, the frame closes it the same way, and the program
// ends when no window is left.

#include "platform/ui/ui.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"
#include "windows/help.h"
#include "windows/stop_game.h"

#include <QTest>
#include <QWidget>

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

class Conventions : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        testing::end_requests() = 0;
        // Each load is recorded with whether the window was already on the screen.
        set_created_observer([this](FormId id, ui::Form& f) {
            f.on_load = [this, id, &f, real = f.on_load] {
                loads.push_back({id, f.is_visible()});
                if (real) real();
            };
        });
    }
    void TearDown() override {
        set_created_observer({});
        testing::close_all_forms();
    }

    struct Load {
        FormId id;
        bool visible;
        bool operator==(const Load&) const = default;
    };
    std::vector<Load> loads;
};

// Opening creates the window once, running its load handler before it is shown; opening it
// again only brings it to the front; after a close the next opening creates it afresh.
TEST_F(Conventions, OpenCreatesOnceCloseDestroys) {
    open_form(frmHELP);
    ASSERT_TRUE(form_exists(frmHELP));
    QWidget* first = ui::native(*form_of(frmHELP));
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(testing::wait_active(*form_of(frmHELP)));

    open_form(frmSTOPGAME);
    ASSERT_TRUE(testing::wait_active(*form_of(frmSTOPGAME)));
    help_window()->Label2.set_caption("changed");
    open_form(frmHELP);
    EXPECT_EQ(ui::native(*form_of(frmHELP)), first);
    ASSERT_TRUE(testing::wait_active(*form_of(frmHELP)));
    EXPECT_EQ(help_window()->Label2.caption(), "changed");
    EXPECT_EQ(loads, (std::vector<Load>{{frmHELP, false}, {frmSTOPGAME, false}}));

    close_form(frmHELP);
    EXPECT_FALSE(form_exists(frmHELP));
    EXPECT_EQ(help_window(), nullptr);
    EXPECT_FALSE(first->isVisible());  // gone from the screen at once
    close_form(frmHELP);               // closing what does not exist does nothing
    open_form(frmHELP);
    EXPECT_EQ(help_window()->Label2.caption(),
              "ゴールの手前をめざしてください。近いほど高得点です。");
    EXPECT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads.back(), (Load{frmHELP, false}));
    EXPECT_EQ(testing::end_requests(), 0);
}

// A window closed with its frame is destroyed like one the program closes; when the last
// window goes the program ends, but not while another one is left.
TEST_F(Conventions, FrameCloseDestroysAndTheLastOneEnds) {
    open_form(frmHELP);
    open_form(frmSTOPGAME);
    ui::native(*form_of(frmSTOPGAME))->close();
    EXPECT_FALSE(form_exists(frmSTOPGAME));
    testing::settle();
    EXPECT_EQ(testing::end_requests(), 0);

    ui::native(*form_of(frmHELP))->close();
    EXPECT_FALSE(form_exists(frmHELP));
    testing::settle();
    EXPECT_EQ(testing::end_requests(), 1);

    // Closing the last window and opening another in the same handler ends nothing.
    open_form(frmHELP);
    close_form(frmHELP);
    open_form(frmSTOPGAME);
    testing::settle();
    EXPECT_EQ(testing::end_requests(), 1);
}

// A handler may close the window whose control it runs for.
TEST_F(Conventions, HandlerClosesItsOwnWindow) {
    open_form(frmSTOPGAME);
    bool after = false;
    stop_game_window()->RETTOZORVEN.on_click = [&] {
        close_form(frmSTOPGAME);
        after = true;
    };
    ASSERT_TRUE(testing::wait_active(*form_of(frmSTOPGAME)));
    testing::click(stop_game_window()->RETTOZORVEN);
    EXPECT_TRUE(after);
    EXPECT_FALSE(form_exists(frmSTOPGAME));
    testing::settle();
}

// The activation handler runs right after the first show and whenever the window becomes active
// coming from another window of the program; not when it is opened while already active, nor
// when it gets the keyboard back from a message box.
TEST_F(Conventions, ActivationFromAnotherWindow) {
    open_form(frmGAMEMAIN);
    int activations = 0;
    form_of(frmGAMEMAIN)->on_activate = [&] { ++activations; };
    close_form(frmGAMEMAIN);
    set_created_observer([&](FormId id, ui::Form& f) {
        if (id == frmGAMEMAIN) f.on_activate = [&] { ++activations; };
    });
    open_form(frmGAMEMAIN);
    ASSERT_TRUE(testing::wait_active(*form_of(frmGAMEMAIN)));
    EXPECT_EQ(activations, 1);
    open_form(frmGAMEMAIN);
    testing::settle();
    EXPECT_EQ(activations, 1);
    open_form(frmHELP);
    ASSERT_TRUE(testing::wait_active(*form_of(frmHELP)));
    open_form(frmGAMEMAIN);
    ASSERT_TRUE(testing::wait_active(*form_of(frmGAMEMAIN)));
    EXPECT_EQ(activations, 2);

    // Back from a window that is not one of the program's (a message box): no activation.
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.hide();
    ui::native(*form_of(frmGAMEMAIN))->activateWindow();
    ASSERT_TRUE(testing::wait_active(*form_of(frmGAMEMAIN)));
    EXPECT_EQ(activations, 2);
}

// The two rows of cards: a click at each card's catalogue position plays that card, so the
// label at Left 3720, Top 1320 is card 7.
TEST_F(Conventions, CardClicksReachTheirCards) {
    struct Case {
        int left, top;
        std::int16_t card;
    };
    const Case cases[] = {{360, 840, 1},  {2040, 840, 2},  {3720, 840, 3},  {5400, 840, 4},
                          {360, 1320, 5}, {2040, 1320, 6}, {3720, 1320, 7}, {5400, 1320, 8}};
    open_form(frmGAMEMAIN);
    GameMainWindow* w = game_main_window();
    ASSERT_NE(w, nullptr);
    std::int16_t clicked = 0;
    for (std::int16_t i = 1; i <= 8; ++i) w->lblCARD[i].on_click = [&clicked, i] { clicked = i; };
    ASSERT_TRUE(testing::wait_active(w->form));
    for (const Case& c : cases) {
        clicked = 0;
        testing::click_at(w->form, c.left / 15 + 3, c.top / 15 + 3);
        EXPECT_EQ(clicked, c.card) << "at " << c.left << ", " << c.top;
    }
}

}  // namespace
}  // namespace zorven
